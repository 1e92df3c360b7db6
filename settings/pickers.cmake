target_sources(vemba2core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/shortcutpicker.h
    ${CMAKE_CURRENT_LIST_DIR}/shortcutpicker.cpp
    ${CMAKE_CURRENT_LIST_DIR}/remotekeycombo.h
    ${CMAKE_CURRENT_LIST_DIR}/remotekeycombo.cpp
    ${CMAKE_CURRENT_LIST_DIR}/charsetchooser.h
    ${CMAKE_CURRENT_LIST_DIR}/charsetchooser.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cpuspeedcombo.h
    ${CMAKE_CURRENT_LIST_DIR}/cpuspeedcombo.cpp)
