# The simulated card's configuration flash, JTAG port and configuration pins.
add_library(qn_cardsim_flash STATIC
  ${CMAKE_CURRENT_LIST_DIR}/EpcsDevice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EpcsPins.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JtagTap.cpp)
qn_target_warnings(qn_cardsim_flash)
