# The part of the Windows cross builds that both targets share, with Debian's
# mingw-w64 "-posix" compilers (the "-win32" variant has no std::thread /
# std::mutex). Included by mingw-i686.cmake and mingw-x86_64.cmake after they
# set CMAKE_SYSTEM_PROCESSOR and VL_TRIPLET. Test programs run under Wine
# through scripts/wine-run.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER   ${VL_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VL_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER  ${VL_TRIPLET}-windres)

# Libraries and headers for the target only (zlib from libz-mingw-w64-dev);
# programs such as the emulator from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VL_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Prefer static archives, so the executables need no DLL beside them.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a .dll.a)

get_filename_component(VL_SOURCE_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VL_SOURCE_ROOT}/scripts/wine-run)
