# Tests of the IIC masters, EEPROM, video chips and audio codec against the
# simulated IIC devices behind a test bridge.
qn_add_gtest(iic_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/iic_master_test.cpp ${CMAKE_CURRENT_LIST_DIR}/nvram_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/video_chips_test.cpp ${CMAKE_CURRENT_LIST_DIR}/audio_codec_test.cpp
  LIBS qn_hw_iic qn_cardsim_iic qn_test_support
  LABELS threads)
