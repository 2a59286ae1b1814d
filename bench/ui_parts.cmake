# Work rows: values and heights for a long list, and painting one screen of rows.
if(TARGET varno_parts)
  varno_add_bench(bench_ui_parts SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ui_parts.cpp LIBS varno_parts)
endif()
