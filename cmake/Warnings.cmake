# quellin_warnings: the compiler warnings every target of ours builds with. Each library, program,
# test and benchmark links it PRIVATE, so the flags reach our own files and no one else's.
#
# Warnings are errors only when QUELLIN_WERROR is ON. It is OFF by default, so that a newer
# compiler with new warnings never stops a player's build; CI turns it on (scripts/test with
# CI=true), and so can a developer: cmake -S . -B build -DQUELLIN_WERROR=ON.

option(QUELLIN_WERROR "Treat compiler warnings as errors" OFF)

add_library(quellin_warnings INTERFACE)
target_compile_options(quellin_warnings INTERFACE
    $<$<CXX_COMPILER_ID:GNU,Clang,AppleClang>:-Wall -Wextra>
    $<$<CXX_COMPILER_ID:MSVC>:/W4>
)
if(QUELLIN_WERROR)
    target_compile_options(quellin_warnings INTERFACE
        $<$<CXX_COMPILER_ID:GNU,Clang,AppleClang>:-Werror>
        $<$<CXX_COMPILER_ID:MSVC>:/WX>
    )
endif()

# Stops the configuration when a library or program defined under DIRECTORY (and its
# subdirectories) does not link quellin_warnings: a new target must not quietly build without
# them. Object libraries are left out: Qt generates them for the resource files.
function(quellin_check_warnings_linked directory)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY)$")
            continue()
        endif()
        get_target_property(links ${target} LINK_LIBRARIES)
        if(NOT "quellin_warnings" IN_LIST links)
            message(FATAL_ERROR
                "${target} (${directory}) does not link quellin_warnings; add it to its "
                "target_link_libraries: PRIVATE quellin_warnings")
        endif()
    endforeach()
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        quellin_check_warnings_linked(${subdirectory})
    endforeach()
endfunction()
