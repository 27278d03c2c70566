# Tests of the ring queue template and its scoped lock.
qn_add_gtest(queue_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/queue_test.cpp
  LIBS qn_engine_queue
  LABELS threads)
