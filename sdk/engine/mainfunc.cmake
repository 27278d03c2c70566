# The play engine's class family (CCardMainFunc > CIoCardMainFunc >
# CPlayCardMainFunc > CVq8800playMainFunc), with the I/O level's channel objects.
add_library(qn_engine_mainfunc STATIC
  ${CMAKE_CURRENT_LIST_DIR}/MainFunc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CardIo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CardChannel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoChannels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AudioChannels.cpp)
qn_target_warnings(qn_engine_mainfunc)
target_link_libraries(qn_engine_mainfunc PUBLIC qn_engine_queue qn_hw_board imaging qn_os)
