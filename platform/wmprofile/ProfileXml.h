// The XML text of a profile, read through its interfaces:
//
//   <profile version="9.0" name="..." description="...">
//     <stream number="1" type="audio" name="Audio1" bitrate="128000" bufferwindow="5000"
//             language="2052" codec="0" format="18">
//       <vbr enabled="0" mode="0" quality="0" peakbitrate="0" peakbufferwindow="0"/>
//       <mediatype majortype="{...}" subtype="{...}" formattype="{...}">
//         <waveformat tag="353" channels="2" samplespersec="48000" avgbytespersec="16000"
//                     blockalign="682" bitspersample="16"/>
//       </mediatype>
//     </stream>
//     <stream number="2" type="video" ...>
//       <vbr .../>
//       <video keyframespacing="80000000" quality="30"/>
//       <mediatype ...>
//         <videoinfo width="360" height="288" bitrate="4200000" avgtimeperframe="400000"
//                    compression="WMV2" bitcount="24"/>
//       </mediatype>
//     </stream>
//     <mutualexclusion type="{...}">
//       <streamref number="1"/>
//     </mutualexclusion>
//   </profile>
//
// Attribute values are escaped; characters XML cannot carry become U+FFFD.
#pragma once

#include <string>

#include "platform/wmprofile/ProfileInterfaces.h"

namespace qn::wm {

HRESULT ProfileXml(IWMProfile* profile, std::wstring* text);

}  // namespace qn::wm
