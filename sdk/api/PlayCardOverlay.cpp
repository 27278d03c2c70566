// The play card's overlay-graphics operations: the mode and the field updates
// under the general section, the two frame and field updates under the
// overlay-update section, and no section around enable, disable and clear.
#include "sdk/api/SdkApi.h"

uint32_t CPlayCardSdkApi::EnableCgOverlay() { return playEngine_->EnableCgOverlay(); }

uint32_t CPlayCardSdkApi::DisableCgOverlay() { return playEngine_->DisableCgOverlay(); }

uint32_t CPlayCardSdkApi::CgSetOverlayMode(uint32_t mode) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->CgSetOverlayMode(mode);
}

uint32_t CPlayCardSdkApi::CgGetOverlayMode(uint32_t* mode) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->CgGetOverlayMode(mode);
}

uint32_t CPlayCardSdkApi::CgClearScreen() { return playEngine_->CgClearScreen(); }

uint32_t CPlayCardSdkApi::CgUpdateOneFrame() {
    qn::os::ScopedLock lock(overlayUpdateSection_);
    return playEngine_->CgUpdateOneFrame();
}

uint32_t CPlayCardSdkApi::CgUpdateOneField() {
    qn::os::ScopedLock lock(overlayUpdateSection_);
    return playEngine_->CgUpdateOneField();
}

uint32_t CPlayCardSdkApi::EnableCGUpdateField() {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->EnableCGUpdateField();
}

uint32_t CPlayCardSdkApi::DisableCGUpdateField() {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->DisableCGUpdateField();
}
