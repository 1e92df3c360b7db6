vemba_add_test(settings_keyactions
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_keyactions.cpp
    LIBS vemba2core TIMEOUT 30)
vemba_add_test(settings_columnlayout
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_columnlayout.cpp
    LIBS vemba2core TIMEOUT 60)
vemba_add_test(settings_config
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_config.cpp
    LIBS vemba2core TIMEOUT 90)
