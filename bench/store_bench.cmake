# Store benchmarks (included by bench/CMakeLists.txt).
if(TARGET varno_store AND TARGET varno_model_fixtures)
  varno_add_bench(bench_store SOURCES store_ops.cpp LIBS varno_store varno_model_fixtures)
endif()
