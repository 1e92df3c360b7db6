vemba_add_test(pickers_shortcut
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_pickers_shortcut.cpp
    LIBS vemba2core TIMEOUT 60)
