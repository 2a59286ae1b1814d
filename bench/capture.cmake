# Quick capture: the hot key to the prebuilt panel showing its field, and a Return filing a line
# into a large state.
if(TARGET varno_capture AND TARGET varno_model_fixtures)
  varno_add_bench(bench_capture SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/capture.cpp LIBS varno_capture varno_model_fixtures)
endif()
