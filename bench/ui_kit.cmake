# Painted list speed: first paint and a page of scrolling, 10 against 10,000 rows.
if(TARGET varno_kit)
  varno_add_bench(bench_ui_kit SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ui_kit.cpp LIBS varno_kit)
endif()
