# Documents and requests through the running program against the bare command.
add_executable(bench_documents ${CMAKE_CURRENT_LIST_DIR}/bench_documents.cpp)
target_include_directories(bench_documents PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(bench_documents PRIVATE vemba2core Qt6::Test)
