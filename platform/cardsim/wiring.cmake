# The device models wired into the simulated card: the IIC bus behind FPGA
# registers 96 and 108, the configuration pins behind the pin window, with
# their inspection.
target_sources(qn_cardsim PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CardDevices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InspectionFlash.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InspectionIic.cpp)
target_link_libraries(qn_cardsim PUBLIC qn_cardsim_iic qn_cardsim_flash)
