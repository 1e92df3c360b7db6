# The process layer against QProcess: start-and-exit cycles and bulk output.
add_executable(bench_process ${CMAKE_CURRENT_LIST_DIR}/bench_process.cpp)
target_link_libraries(bench_process PRIVATE vemba2process Qt6::Core)
