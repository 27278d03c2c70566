// Colour conversion, variants 2 to 4 (placeholder: exact form).
#include "imaging/core/ColorConvert.h"

namespace qn::imaging {
void YuyvToBgraRows_V2(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h, uint8_t a) { YuyvToBgraRows_V0(s, ss, d, ds, w, h, a); }
void YuyvToBgraRows_V3(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h, uint8_t a) { YuyvToBgraRows_V0(s, ss, d, ds, w, h, a); }
void YuyvToBgraRows_V4(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h, uint8_t a) { YuyvToBgraRows_V0(s, ss, d, ds, w, h, a); }
void BgraToYuyvRows_V2(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h) { BgraToYuyvRows_V0(s, ss, d, ds, w, h); }
void BgraToYuyvRows_V3(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h) { BgraToYuyvRows_V0(s, ss, d, ds, w, h); }
void BgraToYuyvRows_V4(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h) { BgraToYuyvRows_V0(s, ss, d, ds, w, h); }
}  // namespace qn::imaging
