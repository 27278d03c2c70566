# The engine's pixel and sample helpers (CImageProcess) over the image
# primitives, the memory helpers and the display layer.
qn_add_library(qn_engine_imageprocess
  SOURCES
    ImageAlphaPlanes.cpp
    ImageBlends.cpp
    ImageOverlay.cpp
    ImageLines.cpp
    ImageResize.cpp
    ImageWindow.cpp
    AudioFrameOps.cpp
  DEPS imaging qn_apibase qn_display)
# The fade effect (CEffectFadeInOut).
qn_add_library(qn_engine_fade
  SOURCES FadeEffect.cpp
  DEPS qn_engine_imageprocess qn_os)
