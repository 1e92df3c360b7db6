# The memory a playlist row costs, and what is left once the rows are removed.
add_executable(bench_rows ${CMAKE_CURRENT_LIST_DIR}/bench_rows.cpp)
target_include_directories(bench_rows PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(bench_rows PRIVATE vemba2core Qt6::Test)
