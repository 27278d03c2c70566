/*
 * Describes the recording writers as constant tables and pairs each description with a function
 * that makes the object. The tables build on one another: type lists feed pin lists, pin lists
 * feed filter descriptions, and the factory entries at the end point to those. A class id
 * therefore appears both in a filter description and in its factory entry, and the two must agree.
 */
#include "platform/avfilters/recording/RecordingFactories.h"

#include "platform/avfilters/recording/AsfWriter.h"
#include "platform/avfilters/recording/AviMux.h"
#include "platform/avfilters/recording/FileWriter.h"
#include "platform/avfilters/recording/MpegEncoder.h"

namespace qn::rec {

namespace {

// Makes a writer of its class; writers are not aggregated.
template <class Writer, auto... Args>
CUnknown* Create(IUnknown* outer, HRESULT* result) {
    // Refused before anything is allocated, so the caller gets null together with the error and
    // has nothing to release.
    if (outer != nullptr) {
        *result = CLASS_E_NOAGGREGATION;
        return nullptr;
    }
    *result = S_OK;
    // Constructor arguments are template values, so each instantiation keeps the same
    // two-parameter signature and fits a factory entry. That is how one encoder class serves two
    // class ids, with false and true.
    return new Writer(Args...);
}

using com::FilterSetup;
using com::PinSetup;
using com::PinTypeSetup;

const PinTypeSetup kVideoTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2}};
const PinTypeSetup kAudioTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
const PinTypeSetup kMuxInputTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2}, {&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
const PinTypeSetup kAviTypes[] = {{&MEDIATYPE_Stream, &MEDIASUBTYPE_Avi}};
const PinTypeSetup kStreamTypes[] = {{&MEDIATYPE_Stream, nullptr}};

// Writers are placed by the graphs that record, never by automatic
// connection: all of them do not take part in it.
const PinSetup kEncoderPins[] = {
    {L"Video", false, false, false, false, nullptr, nullptr, 1, kVideoTypes},
    {L"Audio", false, false, false, false, nullptr, nullptr, 1, kAudioTypes},
};
const PinSetup kAsfPins[] = {
    {L"Video Input 01", false, false, false, false, nullptr, nullptr, 1, kVideoTypes},
    {L"Audio Input 01", false, false, false, false, nullptr, nullptr, 1, kAudioTypes},
};
// The number before each type list is its length and must change with it: the array reaches the
// row as a bare pointer. The output row names the file writer's class and its pin "in", the name
// used in kFileWriterPins.
const PinSetup kMuxPins[] = {
    {L"Input 01", false, false, false, true, nullptr, nullptr, 2, kMuxInputTypes},
    {L"AVI Out", false, true, false, false, &CLSID_FileWriter, L"in", 1, kAviTypes},
};
const PinSetup kFileWriterPins[] = {
    {L"in", true, false, false, false, nullptr, nullptr, 1, kStreamTypes},
};

const FilterSetup kAviMuxSetup{&CLSID_AviMux, L"AVI Mux", MERIT_DO_NOT_USE, 2, kMuxPins};
const FilterSetup kFileWriterSetup{&CLSID_FileWriter, L"FileWriter", MERIT_DO_NOT_USE, 1, kFileWriterPins};
const FilterSetup kStandardEncoderSetup{&CLSID_MainConceptMpegEncoder, L"MPEG encoder", MERIT_DO_NOT_USE, 2,
                                        kEncoderPins};
const FilterSetup kHighEncoderSetup{&CLSID_HonestTechMpegEncoder, L"MPEG encoder (high level)", MERIT_DO_NOT_USE, 2,
                                    kEncoderPins};
const FilterSetup kAsfWriterSetup{&CLSID_AsfWriter, L"WM Asf Writer", MERIT_DO_NOT_USE, 2, kAsfPins};

}  // namespace

// These constants get external linkage from the extern declarations in the included header; a
// const at namespace scope would otherwise be local to this file.
const com::FactoryEntry kAviMuxFactory{L"AVI Mux", &CLSID_AviMux, &Create<AviMux>, &kAviMuxSetup};
const com::FactoryEntry kFileWriterFactory{L"FileWriter", &CLSID_FileWriter, &Create<FileWriter>, &kFileWriterSetup};
const com::FactoryEntry kMpegEncoderFactory{L"MPEG encoder", &CLSID_MainConceptMpegEncoder, &Create<MpegEncoder, false>,
                                            &kStandardEncoderSetup};
const com::FactoryEntry kHighMpegEncoderFactory{L"MPEG encoder (high level)", &CLSID_HonestTechMpegEncoder,
                                                &Create<MpegEncoder, true>, &kHighEncoderSetup};
const com::FactoryEntry kAsfWriterFactory{L"WM Asf Writer", &CLSID_AsfWriter, &Create<AsfWriter>, &kAsfWriterSetup};

}  // namespace qn::rec
