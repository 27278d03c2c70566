# The card's FPGA: register access, register map, operation set, rings, IIC and L3 pins.
add_library(qn_hw_fpga STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Fpga.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FpgaIic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FpgaRings.cpp)
qn_target_warnings(qn_hw_fpga)
target_link_libraries(qn_hw_fpga PUBLIC qn_hw_bridge qn_apibase qn_os)
