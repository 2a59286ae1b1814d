# Tray item: the pill's work for one store change.
if(TARGET varno_menubar AND TARGET varno_model_fixtures)
  varno_add_bench(bench_menubar SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/menubar.cpp LIBS varno_menubar varno_model_fixtures)
endif()
