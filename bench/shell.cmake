# Application shell: per-tick and per-menu costs, and the large-state writer
# used by scripts/measure-shell.
if(TARGET varno_app AND TARGET varno_model_fixtures)
  add_executable(shell_make_state ${CMAKE_CURRENT_SOURCE_DIR}/shell_make_state.cpp)
  varno_target_defaults(shell_make_state)
  target_link_libraries(shell_make_state PRIVATE varno_model_fixtures)

  add_executable(bench_shell ${CMAKE_CURRENT_SOURCE_DIR}/shell_bench.cpp)
  varno_target_defaults(bench_shell)
  target_link_libraries(bench_shell PRIVATE varno_app varno_model_fixtures benchmark::benchmark)
endif()
