# The works pane and the archive with 10,000 cards and 20,000 finished entries against 10.
if(TARGET varno_workspace AND TARGET varno_model_fixtures)
  varno_add_bench(bench_works SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/works.cpp LIBS varno_workspace varno_panels varno_model_fixtures)
endif()
