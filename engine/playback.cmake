target_sources(vemba2core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/commandline.cpp
    ${CMAKE_CURRENT_LIST_DIR}/linesplitter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/playbackrun.h
    ${CMAKE_CURRENT_LIST_DIR}/playbackrun.cpp
    ${CMAKE_CURRENT_LIST_DIR}/statusparser.cpp
    ${CMAKE_CURRENT_LIST_DIR}/statusreader.h
    ${CMAKE_CURRENT_LIST_DIR}/statusreader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/player_playback.cpp)
