# Tests of the engine's class family (roles, bounded thread wait, video-play lock).
qn_add_gtest(engine_mainfunc_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mainfunc_test.cpp
  LIBS qn_engine_mainfunc
  LABELS threads)
