# Translation tables of the card-setting exports.
qn_add_gtest(api_board_translations_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/board_translations_test.cpp
  LIBS qn_api_board)
