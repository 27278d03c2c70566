# Base helpers of the SDK layer: per-card named mutexes, the log writer and the
# memory helpers.
add_library(qn_apibase STATIC
  ${CMAKE_CURRENT_LIST_DIR}/GlobalVars.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LogWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MemOps.cpp)
qn_target_warnings(qn_apibase)
target_link_libraries(qn_apibase PUBLIC qn_os)
