# The simulated card: registry, PCI identity, bridge, FPGA register file, DMA, interrupts.
add_library(qn_cardsim STATIC
  ${CMAKE_CURRENT_LIST_DIR}/CardClock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CardSim.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CardInterrupts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CardDma.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FpgaModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Inspection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Settings.cpp)
qn_target_warnings(qn_cardsim)
target_link_libraries(qn_cardsim PUBLIC qn_os Threads::Threads)
