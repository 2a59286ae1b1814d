# The picker on the long day (the journeys' fixtures.person()) against a short one: each key of
# "card 0999" typed one at a time.
if(TARGET varno_now)
  varno_add_bench(bench_ui_pick SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ui_pick.cpp LIBS varno_now)
  target_compile_definitions(bench_ui_pick PRIVATE VARNO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
