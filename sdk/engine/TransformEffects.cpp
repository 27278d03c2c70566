// The transition effect of the media picture (10 = fade, kept in the fade
// object; other effects go to the matting library with the frame) and the
// switch that writes output frames to the card.
#include "sdk/engine/FadeEffect.h"
#include "sdk/engine/MainFunc.h"

namespace {

constexpr uint32_t kFadeEffect = 10;
constexpr uint32_t kTriggeredMode = 2;
constexpr uint32_t kMaxDuration = 100;

}  // namespace

uint32_t CPlayCardMainFunc::VideoStreamSetTransformEffect(uint32_t effect) {
    m_csState.Enter();
    m_nTransformEffect = effect;
    m_csState.Leave();
    return 1;
}

uint32_t CPlayCardMainFunc::VideoStreamSetTransformMode(uint32_t mode) {
    m_csState.Enter();
    m_nTransformMode = mode;
    m_csState.Leave();
    return 1;
}

uint32_t CPlayCardMainFunc::VideoStreamSetTransformEffectDuration(uint32_t duration) {
    if (duration > kMaxDuration) return 0;
    m_csState.Enter();
    if (m_nTransformEffect == kFadeEffect && m_pFadeEffect != nullptr) {
        m_pFadeEffect->SetDuration(static_cast<int32_t>(duration));
    }
    m_nTransformDuration = duration;
    m_csState.Leave();
    return 1;
}

uint32_t CPlayCardMainFunc::VideoStreamTriggerTransform() {
    m_csState.Enter();
    // A transition runs only over played files, and only when it is started by hand.
    if (m_nTransformMode == kTriggeredMode && m_bMediaFilePlayback != 0) {
        if (m_nTransformEffect == kFadeEffect && m_pFadeEffect != nullptr) m_pFadeEffect->Reset();
        m_bTransformTrigger = 1;
    }
    m_csState.Leave();
    return 1;
}

uint32_t CPlayCardMainFunc::SetPlayBackWriteCardEnable() {
    m_bPlaybackWriteCard.store(1);
    return 1;
}

uint32_t CPlayCardMainFunc::SetPlayBackWriteCardDisable() {
    m_bPlaybackWriteCard.store(0);
    return 1;
}
