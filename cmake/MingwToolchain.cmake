# Cross-builds the Windows programs on Linux with mingw-w64: the -posix
# threads variant of the compiler (the plain one has no std::thread), the
# C and C++ runtimes linked in, so the two .exe files need only what every
# Windows has (KERNEL32, msvcrt, and ADVAPI32 for the access lists).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
# GoogleTest's project asks for C as well.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The hardened builds guard the stack and check the C library's calls as on
# Linux; mingw-w64 keeps their run-time routines in libssp, which the
# driver links for -fstack-protector.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -fstack-protector-strong")
# GCC aligns no stack for its 32-byte vector moves on Windows: the
# assembler makes every aligned vector move an unaligned one, which costs
# nothing on aligned data, with any mingw-w64 GCC (Debian's has it patched
# in; others do not).
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
# The test programs run on this machine through wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
