vemba_add_test(pickers_shortcut
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_pickers_shortcut.cpp
    LIBS vemba2core TIMEOUT 60)
vemba_add_test(pickers_remote
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_pickers_remote.cpp
    LIBS vemba2core TIMEOUT 60)
vemba_add_test(pickers_charset
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_pickers_charset.cpp
    LIBS vemba2core TIMEOUT 180)
vemba_add_test(pickers_cpuspeed
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_pickers_cpuspeed.cpp
    LIBS vemba2core TIMEOUT 60)
