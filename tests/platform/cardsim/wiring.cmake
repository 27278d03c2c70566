# Tests of the simulated card's devices wired into the card: field interrupt
# faults, the IIC bus behind the FPGA and the configuration pins.
qn_add_gtest(wiring_field_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/wiring_field_test.cpp
  LIBS qn_hw_fpga qn_hw_bridge qn_cardsim qn_test_support
  LABELS threads)

qn_add_gtest(wiring_iic_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/wiring_iic_test.cpp
  LIBS qn_hw_iic qn_hw_fpga qn_hw_bridge qn_cardsim qn_test_support
  LABELS threads)

add_executable(wiring_iic_helper ${CMAKE_CURRENT_LIST_DIR}/wiring_iic_helper.cpp)
qn_target_warnings(wiring_iic_helper)
target_link_libraries(wiring_iic_helper PRIVATE qn_hw_iic qn_hw_fpga qn_hw_bridge qn_cardsim)

qn_add_gtest(wiring_iic_process_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/wiring_iic_process_test.cpp
  LIBS qn_cardsim qn_test_support
  LABELS threads)
add_dependencies(wiring_iic_process_test wiring_iic_helper)
target_compile_definitions(wiring_iic_process_test PRIVATE WIRING_IIC_HELPER="$<TARGET_FILE:wiring_iic_helper>")

qn_add_gtest(wiring_flash_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/wiring_flash_test.cpp
  LIBS qn_hw_flash qn_hw_iic qn_hw_fpga qn_hw_bridge qn_cardsim qn_test_support
  LABELS threads)
