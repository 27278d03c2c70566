# The card's PCI bridge with its DMA channels and interrupts, and the DMA request manager.
add_library(qn_hw_bridge STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PciBridge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DmaManager.cpp)
qn_target_warnings(qn_hw_bridge)
target_link_libraries(qn_hw_bridge PUBLIC qn_plx qn_apibase qn_engine_queue qn_os)
