# The program's version is written once, in project(VERSION ...) of the root CMakeLists.txt.
# programversion.h hands it to the code, and version.h derives from it the number the version
# check compares (ProgramVersion). The header is generated into a folder of the build tree that
# linking quellin_program_version puts on the include path.

if(NOT PROJECT_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
    message(FATAL_ERROR "project(VERSION ${PROJECT_VERSION}): give major.minor.patch")
endif()

set(QUELLIN_GENERATED_INCLUDE_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${PROJECT_SOURCE_DIR}/sources/programversion.h.in
    ${QUELLIN_GENERATED_INCLUDE_DIR}/sources/programversion.h @ONLY)

add_library(quellin_program_version INTERFACE)
target_include_directories(quellin_program_version INTERFACE ${QUELLIN_GENERATED_INCLUDE_DIR})
