vemba_add_test(device_effects
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_deviceeffects.cpp
    LIBS vemba2core TIMEOUT 60)
vemba_add_test(device_player
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_deviceplayer.cpp
    LIBS vemba2core TIMEOUT 60)
vemba_add_test(device_mixer
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_devicemixer.cpp
    LIBS vemba2core ${CMAKE_DL_LIBS} TIMEOUT 60)
