# Tests of the bridge driver stand-in.
qn_add_gtest(plx_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/plx_test.cpp
  LIBS qn_plx qn_test_support
  LABELS threads)
