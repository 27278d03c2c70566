# Translation tables of the card-setting exports.
qn_add_gtest(api_board_translations_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/board_translations_test.cpp
  LIBS qn_api_board)

# The card-setting exports end to end on the simulated card.
qn_add_gtest(api_board_exports_sim_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/board_exports_sim_test.cpp
  LIBS qn_sdk qn_cardsim_iic qn_cardsim qn_test_support)

# The same exports over mocks of the board support and the engine
# (the section probes run on threads of their own).
qn_add_gtest(api_board_exports_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/board_exports_fake_test.cpp
  LIBS qn_sdk qn_test_support
  LABELS threads)
