// A stand-in for the maker's MPEG video decoder that records how a graph
// builder sets it up: it connects compressed video in (MPEG video, or any
// video but YUY2 when it stands in for another decoder) and YUY2 out (of the
// input's picture size) without decoding (what it receives is dropped), writes each
// IQuarnelVideoDecoder call into a journal ("1 1", "3 0.0", ...: the
// method's number after the three IUnknown methods, then its value), and
// answers its decoding switch (method 1) as the test tells it.
//
// A RecordingDecoderClass serves it in this process under the decoder's
// class id while it lives (the latest registration of a class wins, so the
// playback filters' decoder is hidden meanwhile).
#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/com/ClassFactory.h"
#include "platform/com/Com.h"
#include "tests/support/CallJournal.h"

namespace qn::graphs::test {

class RecordingDecoderClass {
public:
    // Each decoder made records into `journal` and answers method 1 with
    // `decodingAnswer`; served under `clsid`.
    RecordingDecoderClass(qn::test::CallJournal* journal, HRESULT decodingAnswer,
                          REFCLSID clsid = CLSID_QuarnelMpegVideoDecoder);
    ~RecordingDecoderClass();
    RecordingDecoderClass(const RecordingDecoderClass&) = delete;
    RecordingDecoderClass& operator=(const RecordingDecoderClass&) = delete;

    bool Registered() const { return cookie_ != 0; }

private:
    CLSID clsid_;
    qn::com::FactoryEntry entry_;
    DWORD cookie_ = 0;
};

// While it lives, creating any of the classes fails as for a class that is
// not registered (REGDB_E_CLASSNOTREG).
class RefusedClasses {
public:
    RefusedClasses(std::initializer_list<CLSID> classes);
    ~RefusedClasses();
    RefusedClasses(const RefusedClasses&) = delete;
    RefusedClasses& operator=(const RefusedClasses&) = delete;

    bool Registered() const { return ok_; }

private:
    // The registrations refer to their class ids and entries until revoked.
    std::vector<std::unique_ptr<CLSID>> ids_;
    std::vector<std::unique_ptr<qn::com::FactoryEntry>> entries_;
    std::vector<DWORD> cookies_;
    bool ok_ = true;
};

}  // namespace qn::graphs::test
