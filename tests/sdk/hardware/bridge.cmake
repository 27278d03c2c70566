# Tests of the PCI bridge, its DMA channels and interrupts, and the DMA request manager.
add_executable(bridge_helper ${CMAKE_CURRENT_LIST_DIR}/bridge_helper.cpp)
qn_target_warnings(bridge_helper)
target_link_libraries(bridge_helper PRIVATE qn_hw_bridge)

qn_add_gtest(bridge_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bridge_test.cpp
  LIBS qn_hw_bridge qn_test_support
  LABELS threads)

qn_add_gtest(bridge_dma_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bridge_dma_test.cpp
  LIBS qn_hw_bridge qn_test_support
  LABELS threads)
add_dependencies(bridge_dma_test bridge_helper)
target_compile_definitions(bridge_dma_test PRIVATE BRIDGE_HELPER="$<TARGET_FILE:bridge_helper>")

qn_add_gtest(dma_manager_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dma_manager_test.cpp
  LIBS qn_hw_bridge qn_test_support
  LABELS threads)
