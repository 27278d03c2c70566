# Tests of the media-playback value translations.
qn_add_gtest(api_media_translations_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_translations_test.cpp
  LIBS qn_api_media)

# The media-playback, captured-stream, overlay, renderer-exchange and recorder
# exports over mocks of the engine and the board (section probes and
# the video-play lock use threads).
qn_add_gtest(api_media_exports_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_exports_test.cpp
  LIBS qn_sdk qn_test_support
  LABELS threads)
