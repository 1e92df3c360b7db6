target_sources(vemba2core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/keyhold.h
    ${CMAKE_CURRENT_LIST_DIR}/keyhold.cpp)
