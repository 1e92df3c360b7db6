# Opening Preferences against a plain dialog of the same fields.
add_executable(bench_preferences ${CMAKE_CURRENT_LIST_DIR}/bench_preferences.cpp)
target_link_libraries(bench_preferences PRIVATE vemba2core)
