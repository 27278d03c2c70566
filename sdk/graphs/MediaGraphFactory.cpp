/*
 * Builds the default graph manager and recorder, and holds the process-wide choice of factory,
 * with a built-in one, made on first use, standing in while none is set.
 */
#include <new>

#include "platform/graph/manager/ManagerInterfaces.h"
#include "sdk/graphs/CardGraphManager.h"
#include "sdk/graphs/MediaGraphs.h"

CMediaGraphManager* CMediaGraphFactory::CreateMediaGraphManager() {
    // The graphs a manager builds run on the graph classes of this process.
    qn::graph::RegisterManagerClasses();
    return new (std::nothrow) CCardGraphManager();
}

CFFmpegEncoderPro* CMediaGraphFactory::CreateEncoder(CLogWriter* log) {
    return new (std::nothrow) CFFmpegEncoderPro(log);
}

namespace {

CMediaGraphFactory* g_factory = nullptr;

CMediaGraphFactory& DefaultFactory() {
    static CMediaGraphFactory factory;
    return factory;
}

}  // namespace

// Keeps the bare pointer without owning it, so the factory must outlive its time in place.
void SetMediaGraphFactory(CMediaGraphFactory* factory) { g_factory = factory; }

CMediaGraphFactory& GetMediaGraphFactory() { return g_factory != nullptr ? *g_factory : DefaultFactory(); }
