vemba_add_test(one_player SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_oneplayer.cpp LIBS vemba2core TIMEOUT 600)
target_compile_definitions(one_player PRIVATE VEMBA_PLAYER="$<TARGET_FILE:vemba2>")
add_dependencies(one_player vemba2 qcop)
