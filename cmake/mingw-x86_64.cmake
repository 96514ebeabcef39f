# Cross build for Windows x86_64; the rest is in mingw-common.cmake.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VL_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
