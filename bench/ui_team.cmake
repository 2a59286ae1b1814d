# The team screens with a team of 20 members and 2,000 cards (500 finished today).
if(TARGET varno_teamui)
  varno_add_bench(bench_ui_team SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ui_team.cpp LIBS varno_teamui)
endif()
