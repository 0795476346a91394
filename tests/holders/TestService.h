// A service of the test's own under the service manager: holder_service holding one file.
// Wine stops the prefix's services once no ordinary program of it runs; the test program is one.
#pragma once
#include <windows.h>

#include <string>

#include "tests/common/TestSupport.h"
#include "updater/ServiceControl.h"

namespace swt::test {

// A service of the test's own, created, started and removed through the service manager.
class TestService {
public:
    TestService(const std::wstring& heldFile) : name_(L"SwtHolderTest" + NewGuidText().substr(1, 8)) {
        manager_.reset(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        if (!manager_) return;
        const std::wstring command = L"\"" + BinPath(L"holder_service.exe") + L"\" \"" + heldFile + L"\"";
        service_.reset(::CreateServiceW(manager_.get(), name_.c_str(), kDisplayName, SERVICE_ALL_ACCESS,
                                        SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                                        command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    }
    ~TestService() {
        if (!service_) return;
        SERVICE_STATUS s{};
        ::ControlService(service_.get(), SERVICE_CONTROL_STOP, &s);
        WaitFor(SERVICE_STOPPED);
        ::DeleteService(service_.get());
    }
    bool Created() const { return static_cast<bool>(service_); }
    bool Start() { return service_ && ::StartServiceW(service_.get(), 0, nullptr) && WaitFor(SERVICE_RUNNING); }
    // Waits (a while at most) for the service to reach state.
    bool WaitFor(DWORD state) const {
        for (int i = 0; i < 200; ++i) {
            if (State() == state) return true;
            ::Sleep(50);
        }
        return State() == state;
    }
    DWORD State() const { return Status().dwCurrentState; }
    DWORD Pid() const { return Status().dwProcessId; }
    const std::wstring& Name() const { return name_; }
    static constexpr const wchar_t* kDisplayName = L"Swaptide Testdienst";

private:
    SERVICE_STATUS_PROCESS Status() const {
        SERVICE_STATUS_PROCESS s{};
        DWORD needed = 0;
        if (service_)
            ::QueryServiceStatusEx(service_.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&s), sizeof s,
                                   &needed);
        return s;
    }
    std::wstring name_;
    UniqueScHandle manager_;
    UniqueScHandle service_;
};

}  // namespace swt::test
