# Team sync: steady-state pass cost and edit-to-arrival time (the live ones start the stand-in).
# The peers come from the team tests, whose waits report through gtest's checks.
# The stand-in's helpers are built with the tests.
if(TARGET varno_devbackend_testing)
  find_package(GTest REQUIRED)
  add_executable(bench_team_sync team_sync.cpp ${PROJECT_SOURCE_DIR}/tests/team/FakeBackend.cpp)
  varno_target_defaults(bench_team_sync)
  target_include_directories(bench_team_sync PRIVATE ${PROJECT_SOURCE_DIR}/tests/team ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(bench_team_sync PRIVATE varno_team varno_store varno_devbackend_testing
    Qt6::Gui Qt6::Test GTest::gtest benchmark::benchmark)
endif()
