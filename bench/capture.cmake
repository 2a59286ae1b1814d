# Quick capture: the hot key to the prebuilt panel showing its field, and a Return filing a line
# into a large state.
if(TARGET varno_capture AND TARGET varno_model_fixtures)
  varno_add_bench(bench_capture SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/capture.cpp LIBS varno_capture varno_model_fixtures)
endif()

# The capture key bench's watcher (bench/capture_key.py): presses the keys and stamps what the X
# server shows, on one clock.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VARNO_CAPTURE_WATCH IMPORTED_TARGET xcb xcb-keysyms xcb-xinput xcb-shape xcb-damage xcb-xtest)
if(VARNO_CAPTURE_WATCH_FOUND)
  add_executable(bench_capture_watch ${CMAKE_CURRENT_SOURCE_DIR}/capture_watch.cpp)
  varno_target_defaults(bench_capture_watch)
  target_link_libraries(bench_capture_watch PRIVATE PkgConfig::VARNO_CAPTURE_WATCH)
endif()
