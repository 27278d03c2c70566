# The board-support object: the whole card behind one operation table.
add_library(qn_hw_board STATIC
  ${CMAKE_CURRENT_LIST_DIR}/BoardSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BoardSupportSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BoardSupportInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BoardSupportInit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BoardSupportTests.cpp)
qn_target_warnings(qn_hw_board)
target_link_libraries(qn_hw_board PUBLIC qn_hw_iic qn_hw_fpga qn_hw_flash qn_hw_pcifixup qn_hw_bridge qn_apibase qn_os)
