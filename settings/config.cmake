target_sources(vemba2core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/playersettings.h
    ${CMAKE_CURRENT_LIST_DIR}/keyactions.h
    ${CMAKE_CURRENT_LIST_DIR}/keyactions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/columnlayout.h
    ${CMAKE_CURRENT_LIST_DIR}/columnlayout.cpp
    ${CMAKE_CURRENT_LIST_DIR}/player_config.cpp)
