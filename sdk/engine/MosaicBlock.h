// The mosaic block the engine stores and the mosaic operation reads
// (MosaicBlock) is the public header's record, which the video renderer takes
// as well.
#pragma once

#include "sdk/api/Vq8800play.h"
