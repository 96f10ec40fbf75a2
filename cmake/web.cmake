# The page `vistalume web` writes carries the core in WebAssembly, which a
# build of its own makes from the same sources (cmake/wasm32-wasi.cmake);
# the finished core and the page's files become a generated source of the
# tool. Without clang-19 for WebAssembly the tool is built without the page,
# and web says so.
find_program(VISTALUME_WASM_CXX clang++-19 DOC "The compiler of the web page's core (scripts/install-deps --wasm)")
set(wasm_found OFF)
if(VISTALUME_WASM_CXX AND EXISTS /usr/lib/wasm32-wasi/libc++.a AND EXISTS /usr/lib/wasm32-wasi/crt1-reactor.o)
  set(wasm_found ON)
endif()
option(VISTALUME_WEB "Build the web page into the tool (needs clang-19 for WebAssembly)" ${wasm_found})
# Builds of several trees may share one, so that the core is built once:
# .ci/run names it in the environment for all of its builds.
set(wasm_build "${CMAKE_BINARY_DIR}/wasm")
if(DEFINED ENV{VISTALUME_WASM_BUILD})
  set(wasm_build "$ENV{VISTALUME_WASM_BUILD}")
endif()
set(VISTALUME_WASM_BUILD "${wasm_build}" CACHE PATH "Where the web page's core is built")

if(NOT VISTALUME_WEB)
  target_sources(vistalume_core PRIVATE src/web/web_assets_none.cc)
  return()
endif()

include(ExternalProject)
set(web_wasm "${VISTALUME_WASM_BUILD}/src/web/vistalume.wasm")
# The toolchain is one compiler on every machine: its warnings are errors.
ExternalProject_Add(vistalume_wasm
  SOURCE_DIR "${PROJECT_SOURCE_DIR}"
  BINARY_DIR "${VISTALUME_WASM_BUILD}"
  CMAKE_ARGS --toolchain "${PROJECT_SOURCE_DIR}/cmake/wasm32-wasi.cmake" -DCMAKE_BUILD_TYPE=MinSizeRel
             -DVISTALUME_WERROR=ON --log-level=WARNING
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS "${web_wasm}")

set(web_parts web_core_script=src/web/core.js web_script=src/web/web.js web_style=src/web/web.css
    web_body=src/web/web.html)
set(web_part_files "")
foreach(part IN LISTS web_parts)
  string(REGEX REPLACE "^[a-z_]+=" "${PROJECT_SOURCE_DIR}/" file "${part}")
  string(REGEX REPLACE "=.*" "=${file}" part "${part}")
  list(APPEND web_part_files "${file}")
  list(APPEND web_part_arguments "${part}")
endforeach()
list(APPEND web_part_arguments "web_wasm=${web_wasm}")
set(web_examples arcade drive-status joystick-test kernal-switch ready studio)
list(TRANSFORM web_examples REPLACE "(.+)" "${PROJECT_SOURCE_DIR}/examples/\\1.conf")

set(web_assets "${CMAKE_CURRENT_BINARY_DIR}/web_assets.cc")
# Lists go to the script joined by "|", which no path here holds.
list(JOIN web_part_arguments "|" web_part_list)
list(JOIN web_examples "|" web_example_list)
add_custom_command(OUTPUT "${web_assets}"
  COMMAND "${CMAKE_COMMAND}" "-DOUT=${web_assets}" "-DPARTS=${web_part_list}" "-DEXAMPLES=${web_example_list}"
          -P "${PROJECT_SOURCE_DIR}/cmake/embed-web.cmake"
  DEPENDS vistalume_wasm "${web_wasm}" ${web_part_files} ${web_examples} "${PROJECT_SOURCE_DIR}/cmake/embed-web.cmake"
  COMMENT "Embedding the web page"
  VERBATIM)
target_sources(vistalume_core PRIVATE "${web_assets}")
