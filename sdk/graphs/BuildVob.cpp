// The VOB branch of a program stream whose sub-pictures are shown: a second
// file source and the VOB demultiplexer, whose free video outputs are the
// sub-picture streams.
#include "sdk/graphs/FilterGraph.h"

BOOL CFilterGraph::BuildVobGraph(const wchar_t* path, FilterField* vobSource, FilterField* vobDemultiplexer) {
    if (path == nullptr || vobSource == nullptr || vobDemultiplexer == nullptr) {
        return 0;
    }
    if (AddFilterByCLSID(CLSID_AsyncReader, L"AsyncReaderVob", vobSource->Put()) != S_OK) {
        return 0;
    }
    // The field held the main source's interface: it goes, and this one stays.
    m_pFileSource = nullptr;
    if (vobSource->As(&m_pFileSource) != S_OK) {
        return 0;
    }
    m_pFileSource->Load(path, nullptr);
    return AddFilterByCLSID(CLSID_QuarnelVobDemux, L"Quarnel Vob Demux", vobDemultiplexer->Put()) == S_OK &&
                   ConnectFilters(vobSource->Get(), vobDemultiplexer->Get()) == S_OK
               ? 1
               : 0;
}
