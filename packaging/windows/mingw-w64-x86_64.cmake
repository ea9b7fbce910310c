# Cross-compiling for 64-bit Windows with Debian's MinGW-w64. The posix
# flavour of the compilers: Qt and std::thread need the winpthreads threading
# model, the win32 flavour has no std::thread in GCC 12.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(HTX_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${HTX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HTX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${HTX_MINGW_TRIPLET}-windres)

# Libraries and headers come only from the MinGW sysroot (and the prefixes
# that qt-cmake adds), never from the build machine; programs (the host's
# moc, rcc, lrelease) come from the build machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${HTX_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
