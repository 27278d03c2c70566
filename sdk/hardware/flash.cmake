# The configuration flash programmer and its front end, the CPLD JTAG path, and
# the PCI configuration fix-up.
add_library(qn_hw_flash STATIC
  ${CMAKE_CURRENT_LIST_DIR}/FpgaProgramFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FpgaConfig.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CpldConfig.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PinWindowAccess.cpp)
qn_target_warnings(qn_hw_flash)
target_link_libraries(qn_hw_flash PUBLIC qn_hw_bridge qn_jam qn_os)

add_library(qn_hw_pcifixup STATIC ${CMAKE_CURRENT_LIST_DIR}/PciFixup.cpp)
qn_target_warnings(qn_hw_pcifixup)
target_link_libraries(qn_hw_pcifixup PUBLIC qn_winring0 qn_os)
