vemba_add_test(identify_parser
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_identify_parser.cpp
    LIBS vemba2core TIMEOUT 60)
vemba_add_test(identify_output
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_identify_output.cpp
    LIBS vemba2core TIMEOUT 360)
vemba_add_test(identify_form
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_identify_form.cpp
    LIBS vemba2core TIMEOUT 60)
vemba_add_test(identify_player
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_identify_player.cpp
    LIBS vemba2core TIMEOUT 120)
vemba_add_test(identify_e2e
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_identify_e2e.cpp ${CMAKE_SOURCE_DIR}/tests/testmedia.h
    LIBS vemba2core TIMEOUT 180)
vemba_add_test(announcements
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_announcements.cpp
    LIBS vemba2core TIMEOUT 60)
