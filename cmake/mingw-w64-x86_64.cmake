# Cross build for 64-bit Windows with Debian's MinGW-w64 compiler; the tests
# run under Wine. Use: cmake -S . -B build-windows -G Ninja
#                      -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The posix thread model: the plain compiler names lack std::thread.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every .exe stands alone: no MinGW runtime DLL has to sit beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(ZLIB_USE_STATIC_LIBS ON)

# The header-only libraries come from the build machine, but /usr/include
# itself must never be on the cross include path (its C library headers are
# for Linux). A folder of the build holds links to just those libraries.
set(CAIRNKEEP_CROSS_INCLUDE_DIR "${CMAKE_BINARY_DIR}/cross-include")
foreach(library nlohmann fmt CLI stb)
  if(EXISTS "/usr/include/${library}" AND NOT EXISTS "${CAIRNKEEP_CROSS_INCLUDE_DIR}/${library}")
    file(MAKE_DIRECTORY "${CAIRNKEEP_CROSS_INCLUDE_DIR}")
    file(CREATE_LINK "/usr/include/${library}" "${CAIRNKEEP_CROSS_INCLUDE_DIR}/${library}" SYMBOLIC)
  endif()
endforeach()
set(CMAKE_C_STANDARD_INCLUDE_DIRECTORIES "${CAIRNKEEP_CROSS_INCLUDE_DIR}")
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES "${CAIRNKEEP_CROSS_INCLUDE_DIR}")

# CTest runs every test .exe through Wine. A missing DLL must be reported
# (err+module) instead of failing silently; the components that would start
# .NET, a browser engine or a sound server stay off, and so does Wine's
# debugger, which would otherwise catch a crashing test and exit with 0 (or
# wait for a user when a display is set).
set(CMAKE_CROSSCOMPILING_EMULATOR
    /usr/bin/env WINEDEBUG=-all,err+module WINEDLLOVERRIDES=mscoree,mshtml,winealsa.drv,winepulse.drv,winedbg.exe=d
    LC_ALL=C.UTF-8 /usr/bin/wine)
