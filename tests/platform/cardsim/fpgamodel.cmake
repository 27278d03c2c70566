# Tests of the live FPGA model through the real FPGA classes over the bridge on a simulated card.
qn_add_gtest(fpgamodel_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fpgamodel_test.cpp
  LIBS qn_hw_fpga qn_hw_bridge qn_cardsim qn_test_support
  LABELS threads)
