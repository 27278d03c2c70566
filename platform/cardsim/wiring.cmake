# The device models wired into the simulated card: the IIC bus behind FPGA
# registers 96 and 108, with its inspection.
target_sources(qn_cardsim PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CardDevices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InspectionIic.cpp)
target_link_libraries(qn_cardsim PUBLIC qn_cardsim_iic)
