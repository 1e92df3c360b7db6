add_executable(bench_playback ${CMAKE_CURRENT_LIST_DIR}/bench_playback.cpp)
target_link_libraries(bench_playback PRIVATE vemba2core)
target_include_directories(bench_playback PRIVATE ${CMAKE_SOURCE_DIR}/tests)
