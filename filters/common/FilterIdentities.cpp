/*
 * Holds the constant records by which the four filters are named, served and registered. The
 * records are chained by pointer: an identity points to its setup, a setup to its name, class id
 * and pins, and a pin to its media type, so they all sit at namespace scope and last for the whole
 * run. Each name is one array shared by identity and setup, so the two cannot differ.
 */
#include "filters/common/FilterIdentities.h"

namespace qn::filters {

namespace {

using com::FilterSetup;
using com::PinSetup;
using com::PinTypeSetup;

const wchar_t kVideoRendererName[] = L"QNVQ8K VideoRenderer";
const wchar_t kAudioRendererName[] = L"QNVQ8K AudioRenderer";
const wchar_t kVideoPushSourceName[] = L"QNVQ8K VideoPushSource Filter";
const wchar_t kAudioPushSourceName[] = L"QNVQ8K AudioPushSource Filter";

const PinTypeSetup kVideoYuy2{&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2};
const PinTypeSetup kAudioPcm{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM};

// name, rendered, output, zero, many, connects to any filter and pin, types
const PinSetup kVideoPushPins[] = {{L"Output", false, true, false, false, nullptr, nullptr, 1, &kVideoYuy2}};
// The 1 is the number of types behind the last pointer and has to change with them.
const PinSetup kAudioPushPins[] = {{L"Output", false, true, false, false, nullptr, nullptr, 1, &kAudioPcm}};

const FilterSetup kVideoRendererSetup{&CLSID_QuarnelVideoRenderer, kVideoRendererName, MERIT_DO_NOT_USE, 0, nullptr};
const FilterSetup kAudioRendererSetup{&CLSID_QuarnelAudioRenderer, kAudioRendererName, MERIT_DO_NOT_USE, 0, nullptr};
const FilterSetup kVideoPushSourceSetup{&CLSID_QuarnelVideoPushSource, kVideoPushSourceName, MERIT_DO_NOT_USE, 1,
                                        kVideoPushPins};
const FilterSetup kAudioPushSourceSetup{&CLSID_QuarnelAudioPushSource, kAudioPushSourceName, MERIT_DO_NOT_USE, 1,
                                        kAudioPushPins};

}  // namespace

// The header's extern declarations give these constants external linkage; without that include
// they would be local to this source and other modules' tables could not link to them.
const FilterIdentity kVideoRendererIdentity{kVideoRendererName, &CLSID_QuarnelVideoRenderer, &IID_IQuarnelVideoRenderer,
                                            &kVideoRendererSetup};
const FilterIdentity kAudioRendererIdentity{kAudioRendererName, &CLSID_QuarnelAudioRenderer, &IID_IQuarnelAudioRenderer,
                                            &kAudioRendererSetup};
const FilterIdentity kVideoPushSourceIdentity{kVideoPushSourceName, &CLSID_QuarnelVideoPushSource,
                                              &IID_IQuarnelVideoPushSource, &kVideoPushSourceSetup};
const FilterIdentity kAudioPushSourceIdentity{kAudioPushSourceName, &CLSID_QuarnelAudioPushSource,
                                              &IID_IQuarnelAudioPushSource, &kAudioPushSourceSetup};

}  // namespace qn::filters
