# Start-up time and idle memory against a minimal Qt 6 window (needs X).
add_executable(bench_floor ${CMAKE_CURRENT_LIST_DIR}/floor.cpp)
target_link_libraries(bench_floor PRIVATE Qt6::Widgets)
find_library(VEMBA_XCB_LIBRARY xcb)
if(VEMBA_XCB_LIBRARY)
    add_executable(bench_startup ${CMAKE_CURRENT_LIST_DIR}/bench_startup.cpp)
    target_link_libraries(bench_startup PRIVATE ${VEMBA_XCB_LIBRARY})
    target_compile_definitions(bench_startup PRIVATE
        BENCH_FLOOR="$<TARGET_FILE:bench_floor>" VEMBA2_PROGRAM="$<TARGET_FILE:vemba2>")
    add_dependencies(bench_startup bench_floor vemba2)
endif()
