# Tests of the simulated configuration flash, JTAG port and configuration pins.
qn_add_gtest(flashsim_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/flashsim_test.cpp
  LIBS qn_cardsim_flash)
