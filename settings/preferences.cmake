target_sources(vemba2core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/player_preferences.cpp)
