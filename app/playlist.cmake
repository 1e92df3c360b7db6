target_sources(vemba2core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/playlistview.h
    ${CMAKE_CURRENT_LIST_DIR}/playlistview.cpp
    ${CMAKE_CURRENT_LIST_DIR}/playlistrow.h
    ${CMAKE_CURRENT_LIST_DIR}/playlistrow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/player_playlist.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fileselectionfilter.h
    ${CMAKE_CURRENT_LIST_DIR}/fileselectionfilter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/playlistrestore.h
    ${CMAKE_CURRENT_LIST_DIR}/playlistrestore.cpp
    ${CMAKE_CURRENT_LIST_DIR}/playlistfile.h
    ${CMAKE_CURRENT_LIST_DIR}/playlistfile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/inputdialog.h
    ${CMAKE_CURRENT_LIST_DIR}/inputdialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/filedialog.h
    ${CMAKE_CURRENT_LIST_DIR}/filedialog.cpp)
