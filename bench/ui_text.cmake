# Memo editor speed: typing into and opening a large memo.
if(TARGET varno_text)
  varno_add_bench(bench_ui_text SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ui_text.cpp LIBS varno_text)
endif()
