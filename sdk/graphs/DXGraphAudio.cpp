// Volume and balance of the graph's audio path.
#include "sdk/graphs/DXGraph.h"

// A missing audio interface and a failed call both give 0.
BOOL CDXGraph::SetVolume(LONG volume) { return m_pBasicAudio && SUCCEEDED(m_pBasicAudio->put_Volume(volume)) ? 1 : 0; }

// A 0 from a missing interface or failed call cannot be told from full volume, which is also 0.
LONG CDXGraph::GetVolume() {
    LONG volume = 0;
    return m_pBasicAudio && SUCCEEDED(m_pBasicAudio->get_Volume(&volume)) ? volume : 0;
}

BOOL CDXGraph::SetBalance(LONG balance) {
    return m_pBasicAudio && SUCCEEDED(m_pBasicAudio->put_Balance(balance)) ? 1 : 0;
}

LONG CDXGraph::GetBalance() {
    LONG balance = 0;
    return m_pBasicAudio && SUCCEEDED(m_pBasicAudio->get_Balance(&balance)) ? balance : 0;
}
