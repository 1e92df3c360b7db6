add_executable(bench_identify ${CMAKE_CURRENT_LIST_DIR}/bench_identify.cpp)
target_include_directories(bench_identify PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(bench_identify PRIVATE vemba2core Qt6::Test)
