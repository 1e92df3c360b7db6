# Tags that mplayer does not print are read from the files with TagLib.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TAGLIB REQUIRED IMPORTED_TARGET GLOBAL taglib)
target_sources(vemba2core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/tagvaluelines.h
    ${CMAKE_CURRENT_LIST_DIR}/tagvaluelines.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tagreader.h
    ${CMAKE_CURRENT_LIST_DIR}/tagreader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/player_tags.cpp)
target_link_libraries(vemba2core PRIVATE PkgConfig::TAGLIB)
