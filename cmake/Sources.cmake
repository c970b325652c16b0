# Sources are picked up by folder so that adding a file never means editing a list.
# vantiro_core: everything without widgets; vantiro_ui: widgets and pages.

function(vantiro_collect_core out)
    set(dirs config event l10n http util init connection platform)
    set(files)
    foreach(d IN LISTS dirs)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS
             "${PROJECT_SOURCE_DIR}/src/${d}/*.cpp" "${PROJECT_SOURCE_DIR}/src/${d}/*.h")
        list(APPEND files ${found})
    endforeach()
    # Page state classes hold logic only, so they live in the core library.
    file(GLOB_RECURSE states CONFIGURE_DEPENDS
         "${PROJECT_SOURCE_DIR}/src/pages/*_state.cpp" "${PROJECT_SOURCE_DIR}/src/pages/*_state.h")
    list(APPEND files ${states})
    # Only the running platform's layer is compiled; unix/ holds what Linux and macOS share.
    foreach(os linux windows macos unix)
        if(NOT (os STREQUAL "linux" AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
           AND NOT (os STREQUAL "windows" AND WIN32)
           AND NOT (os STREQUAL "macos" AND APPLE)
           AND NOT (os STREQUAL "unix" AND UNIX))
            list(FILTER files EXCLUDE REGEX "/src/platform/${os}/")
        endif()
    endforeach()
    set(${out} ${files} PARENT_SCOPE)
endfunction()

function(vantiro_collect_ui out)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS
         "${PROJECT_SOURCE_DIR}/src/app/*.cpp" "${PROJECT_SOURCE_DIR}/src/app/*.h"
         "${PROJECT_SOURCE_DIR}/src/widget/*.cpp" "${PROJECT_SOURCE_DIR}/src/widget/*.h"
         "${PROJECT_SOURCE_DIR}/src/pages/*.cpp" "${PROJECT_SOURCE_DIR}/src/pages/*.h")
    list(FILTER files EXCLUDE REGEX "/src/pages/.*_state\\.(cpp|h)$")
    list(FILTER files EXCLUDE REGEX "/src/app/main\\.cpp$")
    set(${out} ${files} PARENT_SCOPE)
endfunction()
