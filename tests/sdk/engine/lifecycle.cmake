# The engine's open and close by mode, and opens failed at each of their steps.
qn_add_test(EngineOpenTest
  SOURCES EngineOpenTest.cpp
  DEPS qn_engine_mainfunc qn_test_support
  LABELS threads)
qn_add_test(EngineOpenFailureTest
  SOURCES EngineOpenFailureTest.cpp
  DEPS qn_engine_mainfunc qn_test_support
  LABELS threads)
