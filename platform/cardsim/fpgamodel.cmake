# The live FPGA model's inspection and fault injection (the model itself is in FpgaModel.cpp).
target_sources(qn_cardsim PRIVATE ${CMAKE_CURRENT_LIST_DIR}/InspectionFpga.cpp)
