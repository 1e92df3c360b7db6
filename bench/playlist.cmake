add_executable(bench_playlist ${CMAKE_CURRENT_LIST_DIR}/bench_playlist.cpp)
target_include_directories(bench_playlist PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(bench_playlist PRIVATE vemba2core Qt6::Test)
