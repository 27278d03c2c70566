// The component-object layer in one include: identities, results, interfaces,
// the runtime, the registry, strings and variants, the running-object table,
// property frames, media types and server registration.
#pragma once

#include "platform/com/Automation.h"
#include "platform/com/Catalogue.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Guid.h"
#include "platform/com/MediaFormats.h"
#include "platform/com/MediaType.h"
#include "platform/com/PropertyFrame.h"
#include "platform/com/Registry.h"
#include "platform/com/Result.h"
#include "platform/com/RunningObjectTable.h"
#include "platform/com/Runtime.h"
#include "platform/com/ServerRegistration.h"
#include "platform/com/Types.h"
#include "platform/com/Unknown.h"
