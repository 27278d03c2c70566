# Tests of the simulated card.
add_executable(cardsim_helper ${CMAKE_CURRENT_LIST_DIR}/cardsim_helper.cpp)
qn_target_warnings(cardsim_helper)
target_link_libraries(cardsim_helper PRIVATE qn_cardsim)

qn_add_gtest(cardsim_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cardsim_test.cpp
  LIBS qn_cardsim qn_test_support
  LABELS threads)

qn_add_gtest(cardsim_process_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cardsim_process_test.cpp
  LIBS qn_cardsim qn_test_support
  LABELS threads)
add_dependencies(cardsim_process_test cardsim_helper)
target_compile_definitions(cardsim_process_test PRIVATE CARDSIM_HELPER="$<TARGET_FILE:cardsim_helper>")
