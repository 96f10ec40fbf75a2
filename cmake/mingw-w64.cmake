# Cross-compiling vistalume.exe for 64-bit Windows with Debian's MinGW-w64
# (posix thread model). scripts/build-windows passes VISTALUME_WINDOWS_DEPS,
# the prefix holding the static libusb and GoogleTest it built.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# try_compile projects read this file again and need the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VISTALUME_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${VISTALUME_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config must see only the libraries built for Windows, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${VISTALUME_WINDOWS_DEPS}/lib/pkgconfig:/usr/x86_64-w64-mingw32/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# One file to copy: no libstdc++, libgcc or winpthread DLL beside the exe.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# The tests run the exes under Wine (Debian's wine64 installs it outside the
# PATH), in a Wine prefix of the build's own and without Wine's chatter.
find_program(VISTALUME_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(VISTALUME_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEDEBUG=-all ${VISTALUME_WINE})
endif()
