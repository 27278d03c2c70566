# Value translations of the card-setting exports (sync, video source, output).
add_library(qn_api_board STATIC
  ${CMAKE_CURRENT_LIST_DIR}/BoardTranslations.cpp)
qn_target_warnings(qn_api_board)
