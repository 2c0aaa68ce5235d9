# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (POSIX threads), against the Qt and
# libcurl that scripts/windows-toolchain builds into its cache, and runs Windows programs (tests,
# try_run) under Wine.
#
# The cache folder comes from the cache variable QUELLIN_MINGW_PREFIX or, failing that, the
# environment variable of the same name; scripts/windows-toolchain prints it when it ends:
#   cmake -S . -B build-windows -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DQUELLIN_MINGW_PREFIX=<folder>

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUELLIN_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUELLIN_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUELLIN_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QUELLIN_MINGW_TRIPLET}-windres)

if(NOT QUELLIN_MINGW_PREFIX AND DEFINED ENV{QUELLIN_MINGW_PREFIX})
  set(QUELLIN_MINGW_PREFIX "$ENV{QUELLIN_MINGW_PREFIX}")
endif()
set(QUELLIN_MINGW_PREFIX
    "${QUELLIN_MINGW_PREFIX}"
    CACHE PATH "Folder holding the cross-built Qt (qt/) and libcurl (curl/)")
# try_compile projects read this file again: hand them the same folder.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUELLIN_MINGW_PREFIX)

# Each root is searched like a system prefix (lib/, include/, lib/cmake/), so Qt6 and CURL are
# found without CMAKE_PREFIX_PATH (which CMake would wrongly graft onto an equal root).
set(CMAKE_FIND_ROOT_PATH /usr/${QUELLIN_MINGW_TRIPLET})
if(QUELLIN_MINGW_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH "${QUELLIN_MINGW_PREFIX}/qt"
       "${QUELLIN_MINGW_PREFIX}/curl")
endif()

# Build tools come from the host; libraries, headers and CMake packages only from the Windows
# side, so nothing of the Linux system leaks into a Windows build.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt's code generators (moc, rcc, uic) are the host's: Debian's Qt of the same version.
set(QT_HOST_PATH
    /usr
    CACHE PATH "Host Qt whose tools a cross build of Qt or against Qt runs")
set(QT_HOST_PATH_CMAKE_DIR
    /usr/lib/x86_64-linux-gnu/cmake
    CACHE PATH "CMake packages of the host Qt")

# Debian keeps wine64 off PATH.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
