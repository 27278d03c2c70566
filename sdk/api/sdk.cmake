# The SDK library libVq8800play.so: the export frame and card table, the card
# object, the API object layers and the exports, over the board support and the
# play engine.
#
#   qn_sdk_objects  the library's objects (exports included)
#   qn_sdk          the same as a static library, for tests: the component
#                   factory (CardComponents.h) can be replaced there
#   Vq8800play      the shared library; only the Quarnel_ functions are visible
set(QN_SDK_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Card.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CardComponents.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CardTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LiveHolders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LoadTime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SdkApi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IoCardSdkApi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlayCardSdkApi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlayCardMedia.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlayCardCapture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlayCardOverlay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlayCardRender.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlayCardOutput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Vq8800playSdkApi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exports/Card.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exports/Board.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exports/Media.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exports/Capture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exports/Overlay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exports/Render.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exports/Output.cpp)

set(QN_SDK_LIBS qn_engine_mainfunc qn_hw_board qn_hw_iic qn_hw_fpga qn_hw_flash qn_hw_bridge qn_hw_pcifixup
  qn_apibase qn_base_argb_to_yuv qn_engine_queue qn_os ${CMAKE_DL_LIBS})
# Helpers of the export families, where their fragments define them.
foreach(helper qn_api_board qn_api_media qn_api_capture qn_api_overlay qn_api_render qn_api_output)
  if(TARGET ${helper})
    list(APPEND QN_SDK_LIBS ${helper})
  endif()
endforeach()

add_library(qn_sdk_objects OBJECT ${QN_SDK_SOURCES})
qn_target_warnings(qn_sdk_objects)
target_compile_definitions(qn_sdk_objects PUBLIC QN_BUILDING_VQ8800PLAY)
target_link_libraries(qn_sdk_objects PUBLIC ${QN_SDK_LIBS})

add_library(qn_sdk STATIC $<TARGET_OBJECTS:qn_sdk_objects>)
target_link_libraries(qn_sdk PUBLIC ${QN_SDK_LIBS})
target_compile_definitions(qn_sdk PUBLIC QN_BUILDING_VQ8800PLAY)

add_library(Vq8800play SHARED $<TARGET_OBJECTS:qn_sdk_objects>)
target_link_libraries(Vq8800play PRIVATE ${QN_SDK_LIBS})
set_target_properties(Vq8800play PROPERTIES LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/Vq8800play.map)
target_link_options(Vq8800play PRIVATE -Wl,--version-script=${CMAKE_CURRENT_LIST_DIR}/Vq8800play.map
  -Wl,--no-undefined)

# Installed: the library, its public header (included as "sdk/api/Vq8800play.h")
# and a pkg-config file.
include(GNUInstallDirs)
configure_file(${CMAKE_CURRENT_LIST_DIR}/Vq8800play.pc.in ${CMAKE_CURRENT_BINARY_DIR}/Vq8800play.pc @ONLY)
install(TARGETS Vq8800play LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/Vq8800play.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/sdk/api)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/Vq8800play.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
