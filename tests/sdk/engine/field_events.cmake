# Field events of the engine (on the engine object and through the library) and
# the engine's output-size setting.
qn_add_gtest(engine_field_events_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/field_events_test.cpp
  LIBS qn_sdk qn_test_support
  LABELS threads)
