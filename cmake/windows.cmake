# The Windows build (cmake/mingw-w64.cmake, scripts/build-windows): the
# manifest that makes UTF-8 the process's code page, so that file names with
# any characters reach the tool, and version information for the exe.

enable_language(RC)
set(vistalume_windows_dir ${PROJECT_SOURCE_DIR}/dist/windows)

set(rc_version ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},0,0)
if(PROJECT_VERSION_PATCH)
  set(rc_version ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0)
endif()
# windres loses quotes in definitions: the version goes into a copy instead.
configure_file(${vistalume_windows_dir}/version.rc.in version.rc @ONLY)
target_sources(vistalume PRIVATE ${vistalume_windows_dir}/manifest.rc ${PROJECT_BINARY_DIR}/version.rc)
# The unit tests open files as the tool does.
if(VISTALUME_TESTS)
  target_sources(vistalume_tests PRIVATE ${vistalume_windows_dir}/manifest.rc)
endif()

# build/windows/vistalume runs the exe under Wine, for the tests that run the
# tool by its name and by hand.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "' '" wine)
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/vistalume
       CONTENT "#!/bin/sh\nexec '${wine}' '$<TARGET_FILE:vistalume>' \"$@\"\n"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(VISTALUME_RUN ${PROJECT_BINARY_DIR}/vistalume)
endif()

# A static libpng needs zlib, which pkg-config names only for static links;
# -static picks MinGW's libz.a.
target_link_libraries(vistalume_preview PUBLIC z)
