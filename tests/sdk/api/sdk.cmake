# Tests of the SDK library: interface, card object with mocks, and the card
# lifecycle across processes (helper binary, card-info example).
qn_add_gtest(sdk_api_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sdk_api_test.cpp
  LIBS qn_sdk qn_test_support)
add_dependencies(sdk_api_test Vq8800play)
target_compile_definitions(sdk_api_test PRIVATE QN_SDK_LIBRARY="$<TARGET_FILE:Vq8800play>")

qn_add_gtest(sdk_card_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sdk_card_test.cpp
  LIBS qn_sdk qn_test_support
  LABELS threads)

add_executable(sdk_card_helper ${CMAKE_CURRENT_LIST_DIR}/sdk_card_helper.cpp)
qn_target_warnings(sdk_card_helper)
target_link_libraries(sdk_card_helper PRIVATE qn_sdk)

qn_add_gtest(sdk_process_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sdk_process_test.cpp
  LIBS qn_test_support qn_os ${CMAKE_DL_LIBS}
  LABELS threads
  TIMEOUT 300)
add_dependencies(sdk_process_test sdk_card_helper Vq8800play card-info)
target_compile_definitions(sdk_process_test PRIVATE
  QN_SDK_CARD_HELPER="$<TARGET_FILE:sdk_card_helper>"
  QN_SDK_LIBRARY="$<TARGET_FILE:Vq8800play>"
  QN_CARD_INFO_EXAMPLE="$<TARGET_FILE:card-info>")
