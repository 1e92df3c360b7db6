target_sources(vemba2core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/player.h
    ${CMAKE_CURRENT_LIST_DIR}/player.cpp
    ${CMAKE_CURRENT_LIST_DIR}/player_keys.cpp
    ${CMAKE_CURRENT_LIST_DIR}/picturebox.h
    ${CMAKE_CURRENT_LIST_DIR}/picturebox.cpp
    ${CMAKE_CURRENT_LIST_DIR}/elidedtext.h
    ${CMAKE_CURRENT_LIST_DIR}/elidedtext.cpp
    ${CMAKE_CURRENT_LIST_DIR}/playerbase.h
    ${CMAKE_CURRENT_LIST_DIR}/playerbase.cpp
    ${CMAKE_CURRENT_LIST_DIR}/playerbase.ui)

add_executable(vemba2 ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(vemba2 PRIVATE vemba2core)
