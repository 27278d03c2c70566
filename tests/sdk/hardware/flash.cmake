# Tests of the configuration flash programmer, the CPLD path and the PCI fix-up.
qn_add_gtest(flash_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/flash_test.cpp ${CMAKE_CURRENT_LIST_DIR}/cpld_test.cpp
  LIBS qn_hw_flash qn_cardsim_flash)

qn_add_gtest(pcifixup_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pcifixup_test.cpp
  LIBS qn_hw_pcifixup qn_cardsim qn_test_support
  LABELS threads)

qn_add_gtest(flash_progress_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/flash_progress_test.cpp
  LIBS qn_hw_flash qn_cardsim_flash
  LABELS threads)
