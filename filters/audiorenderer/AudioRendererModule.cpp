// QnVq8k1.so: the module that serves the audio renderer by class id. Loading
// it sets nothing up: the factory table is all it has.
#include "filters/audiorenderer/AudioRenderer.h"
#include "filters/common/FilterIdentities.h"
#include "platform/com/ModuleEntry.h"

namespace {

const qn::com::FactoryEntry kFactories[] = {
    qn::filters::FactoryEntryFor(qn::filters::kAudioRendererIdentity, &CQuarnelAudioRenderer::CreateInstance),
};

}  // namespace

QN_COM_MODULE(kFactories);
