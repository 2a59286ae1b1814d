# The workspace window: cold start against a bare Qt window (offscreen and on X), and a pane
# switch, large state.
if(TARGET varno_root AND TARGET varno_model_fixtures AND TARGET varno)
  add_executable(bench_workspace_bare_window ${CMAKE_CURRENT_SOURCE_DIR}/workspace_bare_window.cpp)
  varno_target_defaults(bench_workspace_bare_window)
  target_link_libraries(bench_workspace_bare_window PRIVATE Qt6::Widgets)

  add_executable(bench_workspace ${CMAKE_CURRENT_SOURCE_DIR}/workspace_bench.cpp)
  varno_target_defaults(bench_workspace)
  target_link_libraries(bench_workspace PRIVATE varno_root varno_model_fixtures benchmark::benchmark Qt6::Test)

  # Starts the application and the bare window; on X it brings its own Xvfb and openbox.
  add_executable(bench_workspace_cold_start ${CMAKE_CURRENT_SOURCE_DIR}/workspace_cold_start.cpp)
  varno_target_defaults(bench_workspace_cold_start)
  target_include_directories(bench_workspace_cold_start PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(bench_workspace_cold_start PRIVATE varno_root varno_model_fixtures benchmark::benchmark Qt6::Test)
  target_compile_definitions(bench_workspace_cold_start PRIVATE VARNO_EXE="$<TARGET_FILE:varno>"
    VARNO_BARE_WINDOW="$<TARGET_FILE:bench_workspace_bare_window>")
  add_dependencies(bench_workspace_cold_start varno bench_workspace_bare_window)
endif()
