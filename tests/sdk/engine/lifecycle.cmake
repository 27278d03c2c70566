# The engine's open and close by mode, and opens failed at each of their steps.
qn_add_test(EngineOpenTest
  SOURCES EngineOpenTest.cpp
  DEPS qn_engine_mainfunc qn_test_support
  LABELS threads)
qn_add_test(EngineOpenFailureTest
  SOURCES EngineOpenFailureTest.cpp
  DEPS qn_engine_mainfunc qn_test_support
  LABELS threads)
# The overlay section across processes, through the library on the simulated
# card (the card-holding helper of the SDK tests).
qn_add_test(EngineProcessTest
  SOURCES EngineProcessTest.cpp
  DEPS qn_engine_mainfunc qn_test_support
  LABELS threads
  TIMEOUT 300
  NEEDS sdk_card_helper)
target_compile_definitions(EngineProcessTest PRIVATE QN_SDK_CARD_HELPER="$<TARGET_FILE:sdk_card_helper>")
