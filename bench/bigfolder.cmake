# A folder of 10,000 files: how long the window is held, and identification in it.
add_executable(bench_bigfolder ${CMAKE_CURRENT_LIST_DIR}/bench_bigfolder.cpp)
target_include_directories(bench_bigfolder PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(bench_bigfolder PRIVATE vemba2core Qt6::Test)
