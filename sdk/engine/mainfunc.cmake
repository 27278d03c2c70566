# The play engine's class family (CCardMainFunc > CIoCardMainFunc >
# CPlayCardMainFunc > CVq8800playMainFunc), one file per concern.
add_library(qn_engine_mainfunc STATIC
  ${CMAKE_CURRENT_LIST_DIR}/EngineLifecycle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FramePools.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OverlaySection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WorkerThreads.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FieldEvents.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoPlayLock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OutputSources.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PendingOperations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainFunc.cpp)
qn_target_warnings(qn_engine_mainfunc)
target_link_libraries(qn_engine_mainfunc PUBLIC qn_engine_queue qn_graphs qn_hw_board qn_apibase qn_os)
