# The release's version, defined once in VERSION (major.minor.patch): the programs' version
# resources read it through the generated SwaptideVersion.h, scripts/package names the zip by it.
file(STRINGS ${CMAKE_SOURCE_DIR}/VERSION SWAPTIDE_VERSION LIMIT_COUNT 1)
string(STRIP "${SWAPTIDE_VERSION}" SWAPTIDE_VERSION)
if(NOT SWAPTIDE_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
  message(FATAL_ERROR "VERSION must hold major.minor.patch, not '${SWAPTIDE_VERSION}'")
endif()
set(SWAPTIDE_VERSION_MAJOR ${CMAKE_MATCH_1})
set(SWAPTIDE_VERSION_MINOR ${CMAKE_MATCH_2})
set(SWAPTIDE_VERSION_PATCH ${CMAKE_MATCH_3})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/VERSION)
configure_file(${CMAKE_SOURCE_DIR}/cmake/SwaptideVersion.h.in ${CMAKE_BINARY_DIR}/generated/SwaptideVersion.h @ONLY)
include_directories(${CMAKE_BINARY_DIR}/generated)
