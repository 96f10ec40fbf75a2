# The core for the web page: WebAssembly for WASI, from Debian 12's clang-19,
# lld-19, libc++-19-dev-wasm32, libc++abi-19-dev-wasm32,
# libclang-rt-19-dev-wasm32 and wasi-libc (scripts/install-deps --wasm),
# whose headers and libraries lie under /usr.
#   cmake -S . -B build/wasm -G Ninja --toolchain cmake/wasm32-wasi.cmake
# CMake knows no WASI system yet: the build tells it by VISTALUME_WASM.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(VISTALUME_WASM ON CACHE BOOL "Build the WebAssembly core of the web page" FORCE)

set(CMAKE_CXX_COMPILER clang++-19)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_SYSROOT /usr)
# libc++ for WASI is built without exceptions and without threads.
set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions")
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
