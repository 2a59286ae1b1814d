# The team screens with a team of 20 members and 2,000 cards (500 finished today).
if(TARGET varno_teamui)
  varno_add_bench(bench_ui_team SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ui_team.cpp LIBS varno_teamui)
endif()
# The team lists with 10 and with 10,000 cards: first paint, a page of scrolling, rows exposed.
if(TARGET varno_teamui)
  varno_add_bench(bench_ui_team_lists SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ui_team_lists.cpp LIBS varno_teamui)
endif()
