# Team sync: steady-state pass cost and edit-to-arrival time (the live ones start the stand-in).
if(TARGET varno_team AND TARGET varno_store AND TARGET varno_backend AND TARGET varno_devbackend_testing)
  add_executable(bench_team_sync team_sync.cpp ${PROJECT_SOURCE_DIR}/tests/team/FakeBackend.cpp)
  varno_target_defaults(bench_team_sync)
  target_include_directories(bench_team_sync PRIVATE ${PROJECT_SOURCE_DIR}/tests/team)
  target_link_libraries(bench_team_sync PRIVATE varno_team varno_store varno_devbackend_testing
    Qt6::Gui Qt6::Test benchmark::benchmark)
endif()
