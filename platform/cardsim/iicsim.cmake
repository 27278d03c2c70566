# The simulated card's IIC bus with its slaves (EEPROM, video decoder and
# encoder) and the audio codec on the L3 lines.
add_library(qn_cardsim_iic STATIC
  ${CMAKE_CURRENT_LIST_DIR}/IicSim.cpp)
qn_target_warnings(qn_cardsim_iic)
