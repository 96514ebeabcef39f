# Cross build for Windows i686; the rest is in mingw-common.cmake.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VL_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
