target_sources(vemba2core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/vembasettingsbase.ui
    ${CMAKE_CURRENT_LIST_DIR}/vembasettingsbase.h
    ${CMAKE_CURRENT_LIST_DIR}/vembasettingsbase.cpp
    ${CMAKE_CURRENT_LIST_DIR}/vembasettings.h
    ${CMAKE_CURRENT_LIST_DIR}/vembasettings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/player_preferences.cpp)
