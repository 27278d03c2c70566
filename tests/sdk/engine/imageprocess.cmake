# The engine's pixel and sample helpers and the fade effect.
qn_add_test(engine_imageprocess_test
  SOURCES
    ImageAlphaPlanesTest.cpp
    ImageBlendsTest.cpp
    ImageOverlayTest.cpp
    ImageLinesTest.cpp
    ImageResizeTest.cpp
    ImageWindowTest.cpp
    AudioFrameOpsTest.cpp
  DEPS qn_engine_imageprocess imaging_test_fixtures)
qn_add_test(engine_fade_test
  SOURCES FadeEffectTest.cpp
  DEPS qn_engine_fade imaging_test_fixtures
  LABELS threads)
