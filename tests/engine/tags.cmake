vemba_add_test(identify_tags
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_identify_tags.cpp
    LIBS vemba2core TIMEOUT 60)
vemba_add_test(tagreader
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_tagreader.cpp
    LIBS vemba2core TIMEOUT 60)
vemba_add_test(identify_tags_e2e
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_identify_tags_e2e.cpp ${CMAKE_SOURCE_DIR}/tests/testmedia.h
    LIBS vemba2core TIMEOUT 120)
