vemba_add_test(window_startup SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_playerwindow.cpp LIBS vemba2core TIMEOUT 120)
vemba_add_test(window_keys SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_playerkeys.cpp LIBS vemba2core TIMEOUT 120)
vemba_add_test(window_volume SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_playervolume.cpp LIBS vemba2core TIMEOUT 120)
vemba_add_test(window_commands SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_playercommands.cpp LIBS vemba2core TIMEOUT 120)
