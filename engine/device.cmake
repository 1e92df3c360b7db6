target_sources(vemba2core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/deviceeffects.h
    ${CMAKE_CURRENT_LIST_DIR}/deviceeffects.cpp
    ${CMAKE_CURRENT_LIST_DIR}/player_device.cpp)
