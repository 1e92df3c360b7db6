target_sources(vemba2core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/mediainfo.h
    ${CMAKE_CURRENT_LIST_DIR}/mediainfoparser.h
    ${CMAKE_CURRENT_LIST_DIR}/mediainfoparser.cpp
    ${CMAKE_CURRENT_LIST_DIR}/announcements.h
    ${CMAKE_CURRENT_LIST_DIR}/announcements.cpp
    ${CMAKE_CURRENT_LIST_DIR}/identifyoutput.h
    ${CMAKE_CURRENT_LIST_DIR}/identifyoutput.cpp
    ${CMAKE_CURRENT_LIST_DIR}/identifyqueue.h
    ${CMAKE_CURRENT_LIST_DIR}/identifyqueue.cpp
    ${CMAKE_CURRENT_LIST_DIR}/identifypass.h
    ${CMAKE_CURRENT_LIST_DIR}/identifypass.cpp
    ${CMAKE_CURRENT_LIST_DIR}/argumentbudget.h
    ${CMAKE_CURRENT_LIST_DIR}/argumentbudget.cpp
    ${CMAKE_CURRENT_LIST_DIR}/trackdetailsform.h
    ${CMAKE_CURRENT_LIST_DIR}/trackdetailsform.cpp
    ${CMAKE_CURRENT_LIST_DIR}/trackdetailsform.ui
    ${CMAKE_CURRENT_LIST_DIR}/player_identify.cpp)
