# Tests of the simulated IIC devices and L3 codec on their own.
qn_add_gtest(iicsim_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/iicsim_test.cpp
  LIBS qn_cardsim_iic)
