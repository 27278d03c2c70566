# The card's IIC masters, the EEPROM, the video decoder and encoder, and the
# audio codec on the L3 lines.
add_library(qn_hw_iic STATIC
  ${CMAKE_CURRENT_LIST_DIR}/IicMaster.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NvRam.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoChips.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AudioCodec.cpp)
qn_target_warnings(qn_hw_iic)
target_link_libraries(qn_hw_iic PUBLIC qn_hw_fpga qn_hw_bridge qn_apibase qn_os)
