// QnVq8k2.so: the module that serves the video renderer (with its card clock)
// by class id. Loading it sets nothing up: the factory table is all it has.
#include "filters/common/FilterIdentities.h"
#include "filters/videorenderer/VideoRenderer.h"
#include "platform/com/ModuleEntry.h"

namespace {

const qn::com::FactoryEntry kFactories[] = {
    qn::filters::FactoryEntryFor(qn::filters::kVideoRendererIdentity, &CQuarnelVideoRenderer::CreateInstance),
};

}  // namespace

QN_COM_MODULE(kFactories);
