# Tests of the board-support object on the simulated card.
add_executable(board_clock_helper ${CMAKE_CURRENT_LIST_DIR}/board_clock_helper.cpp)
qn_target_warnings(board_clock_helper)
target_link_libraries(board_clock_helper PRIVATE qn_hw_board qn_cardsim)

qn_add_gtest(board_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/board_table_test.cpp ${CMAKE_CURRENT_LIST_DIR}/board_settings_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/board_info_test.cpp ${CMAKE_CURRENT_LIST_DIR}/board_init_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/board_commands_test.cpp
  LIBS qn_hw_board qn_cardsim qn_cardsim_flash qn_test_support
  LABELS threads
  TIMEOUT 300)
add_dependencies(board_test board_clock_helper)
target_compile_definitions(board_test PRIVATE BOARD_CLOCK_HELPER="$<TARGET_FILE:board_clock_helper>")
