# How long one bus message holds the sending thread, per kind of peer.
add_executable(bench_bus ${CMAKE_CURRENT_LIST_DIR}/bench_bus.cpp)
target_link_libraries(bench_bus PRIVATE vemba2platform)
add_dependencies(bench_bus qcop)
target_compile_definitions(bench_bus PRIVATE VEMBA_QCOP_TOOL="$<TARGET_FILE:qcop>")
