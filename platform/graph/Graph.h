// The media-graph layer in one include: interfaces, codes, and the bases of
// filters, pins, allocators, transforms, renderers, push sources and clocks.
#pragma once

#include "platform/graph/Allocator.h"
#include "platform/graph/BaseFilter.h"
#include "platform/graph/BaseInputPin.h"
#include "platform/graph/BaseOutputPin.h"
#include "platform/graph/BasePin.h"
#include "platform/graph/DeviceInterfaces.h"
#include "platform/graph/Enumerators.h"
#include "platform/graph/FilterInterfaces.h"
#include "platform/graph/GraphResults.h"
#include "platform/graph/ManualClock.h"
#include "platform/graph/MediaSample.h"
#include "platform/graph/PositionPassThru.h"
#include "platform/graph/ReferenceClock.h"
#include "platform/graph/Renderer.h"
#include "platform/graph/Source.h"
#include "platform/graph/StreamInterfaces.h"
#include "platform/graph/SystemClock.h"
#include "platform/graph/Transform.h"
#include "platform/graph/WorkerThread.h"
