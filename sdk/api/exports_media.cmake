# Value translations of the media-playback, renderer-exchange and recorder
# exports (time codes, file-information record, fixed recorder arguments).
add_library(qn_api_media STATIC
  ${CMAKE_CURRENT_LIST_DIR}/MediaTranslations.cpp)
qn_target_warnings(qn_api_media)
