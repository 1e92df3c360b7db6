vemba_add_test(settings_keyactions
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_keyactions.cpp
    LIBS vemba2core TIMEOUT 30)
vemba_add_test(settings_columnlayout
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_columnlayout.cpp
    LIBS vemba2core TIMEOUT 60)
vemba_add_test(settings_config
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_config.cpp
    LIBS vemba2core TIMEOUT 90)
# The player as the program starts it, telling on stdout what its boxes say.
add_executable(boxplayer ${CMAKE_CURRENT_LIST_DIR}/boxplayer.cpp)
target_include_directories(boxplayer PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(boxplayer PRIVATE vemba2core Qt6::Test)
target_compile_definitions(settings_config PRIVATE VEMBA_BOX_PLAYER="$<TARGET_FILE:boxplayer>")
add_dependencies(settings_config boxplayer)
