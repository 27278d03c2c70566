# Tests of the media-playback value translations.
qn_add_gtest(api_media_translations_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_translations_test.cpp
  LIBS qn_api_media)
