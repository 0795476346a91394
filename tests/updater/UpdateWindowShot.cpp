// Writes a picture of the update window while a pass copies its files: the header says
// "Kopiere Dateien..." with the file among all and its megabytes. Usage: update_window_shot
// <output.bmp> (scripts/updater-copying-shot turns it into docs/updater-copying.png).
#include <windows.h>

#include <string>

#include "components/VeltraGDIPAPI.h"
#include "components/kx_Scale.h"
#include "tests/common/WindowShot.h"
#include "ui/Application.h"
#include "updater/UpdateForm.h"

using namespace swt;

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    KxScaleUnit scaling;
    GdiplusLibrary gdiplus;
    Application().Initialize();
    // A job that names nothing: the window never reads one, the picture shows the header alone.
    auto form = CreateForm<TForm1>(std::vector<std::wstring>{L"Swaptide2.exe", L"doit", L"{shot}"});
    form->Timer1.SetEnabled(false);
    form->Show();
    form->ShowCopying(TCopyStatus{2, 12, 734ull * 1024 * 1024, 2048ull * 1024 * 1024});
    for (int i = 0; i < 10; ++i) {
        Application().ProcessMessages();
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 30, QS_ALLINPUT);
    }
    const bool ok = WriteBmp(argv[1], form->Handle());
    form->Timer1.SetEnabled(false);
    return ok ? 0 : 1;
}
