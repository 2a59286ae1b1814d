# The now pane with the large state: a refresh after one store change, one keystroke in the
# picker, opening the document panel on a 2,000-line memo.
if(TARGET varno_now AND TARGET varno_model_fixtures)
  varno_add_bench(bench_ui_now SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ui_now.cpp LIBS varno_now varno_model_fixtures)
endif()
