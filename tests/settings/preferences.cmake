vemba_add_test(preferences_form
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_preferences_form.cpp
    LIBS vemba2core TIMEOUT 180)
vemba_add_test(preferences_dialog
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_preferences_dialog.cpp
    LIBS vemba2core TIMEOUT 180)
vemba_add_test(preferences_player
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_preferences_player.cpp
    LIBS vemba2core TIMEOUT 150)
