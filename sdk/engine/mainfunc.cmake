# The play engine's class family (CCardMainFunc > CIoCardMainFunc >
# CPlayCardMainFunc > CVq8800playMainFunc).
add_library(qn_engine_mainfunc STATIC ${CMAKE_CURRENT_LIST_DIR}/MainFunc.cpp)
qn_target_warnings(qn_engine_mainfunc)
target_link_libraries(qn_engine_mainfunc PUBLIC qn_engine_queue qn_hw_board qn_os)
