# Socket pair against pipe for the identification output.
add_executable(bench_channel ${CMAKE_CURRENT_LIST_DIR}/bench_channel.cpp)
target_include_directories(bench_channel PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(bench_channel PRIVATE Qt6::Core)
