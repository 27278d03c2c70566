# Tests of the FPGA object against a fake bridge.
add_executable(fpga_mutex_probe ${CMAKE_CURRENT_LIST_DIR}/fpga_mutex_probe.cpp)
qn_target_warnings(fpga_mutex_probe)
target_link_libraries(fpga_mutex_probe PRIVATE qn_os)

qn_add_gtest(fpga_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fpga_test.cpp ${CMAKE_CURRENT_LIST_DIR}/fpga_iic_test.cpp
  LIBS qn_hw_fpga qn_test_support)

qn_add_gtest(fpga_mutex_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fpga_mutex_test.cpp
  LIBS qn_hw_fpga qn_test_support
  LABELS threads)
add_dependencies(fpga_mutex_test fpga_mutex_probe)
target_compile_definitions(fpga_mutex_test PRIVATE FPGA_MUTEX_PROBE="$<TARGET_FILE:fpga_mutex_probe>")
