# Windows: the version information of each program (version from project(VERSION)) and the
# program icon of the window program, compiled by windres from resources/program.rc.in.
#
# quellin_add_windows_resources(<target> "<description>" [ICON])
# Does nothing on other systems.
function(quellin_add_windows_resources target description)
    if(NOT WIN32)
        return()
    endif()
    cmake_parse_arguments(ARG "ICON" "" "" ${ARGN})
    set(QUELLIN_RC_NAME ${target})
    set(QUELLIN_RC_DESCRIPTION "${description}")
    if(ARG_ICON)
        set(QUELLIN_RC_ICON_LINE "IDI_ICON1 ICON \"${PROJECT_SOURCE_DIR}/resources/icons/quellin.ico\"")
    else()
        set(QUELLIN_RC_ICON_LINE "")
    endif()
    set(rc ${PROJECT_BINARY_DIR}/generated/${target}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/resources/program.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
endfunction()
