// QuarnelPushSource.so: the module that serves the video and audio push
// sources by class id. Loading it sets nothing up: the factory table is all it
// has.
#include "filters/common/FilterIdentities.h"
#include "filters/pushsource/PushSource.h"
#include "platform/com/ModuleEntry.h"

namespace {

const qn::com::FactoryEntry kFactories[] = {
    qn::filters::FactoryEntryFor(qn::filters::kVideoPushSourceIdentity, &CVideoPushSource::CreateInstance),
    qn::filters::FactoryEntryFor(qn::filters::kAudioPushSourceIdentity, &CAudioPushSource::CreateInstance),
};

}  // namespace

QN_COM_MODULE(kFactories);
