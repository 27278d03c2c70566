// The media filters' module: one factory table for every class it serves, the
// playback filters, the transport-stream graph's and the recording writers.
#include "platform/avfilters/playback/FileSource.h"
#include "platform/avfilters/playback/FilterProfiles.h"
#include "platform/avfilters/playback/NullAudioRenderer.h"
#include "platform/avfilters/recording/RecordingFactories.h"
#include "platform/avfilters/transport/TsSource.h"
#include "platform/avfilters/transport/TsVideoRender.h"
#include "platform/com/ModuleEntry.h"

namespace {

using namespace qn::av::filters;
using qn::com::FactoryEntry;
using qn::com::FilterSetup;
using qn::com::PinSetup;
using qn::com::PinTypeSetup;

// Ties each class id of the module to a creation function and a registration record. The pin types
// are built into pin lists, the pin lists into filter records, and kFactories joins each record to
// its creation function before QN_COM_MODULE takes the table. Most playback classes share two
// implementations, Demultiplexer and DecoderFilter, and differ by the profile bound in as a
// template argument. A new class of that sort needs a profile, a filter record and a table entry,
// whose class ids and names agree. The tables hold pointers to one another, so they must live as
// long as the module.
template <const DemuxProfile& P>
CUnknown* CreateDemultiplexer(IUnknown* outer, HRESULT* result) {
    return new Demultiplexer(P, outer, result);
}

// Each profile makes a separate function of the plain signature that the table stores, so no
// profile has to be passed at run time. The argument is a reference, which requires a profile with
// static storage. The object is returned whatever its constructor leaves in result, so the caller
// has to look at both.
template <const DecoderProfile& P>
CUnknown* CreateDecoder(IUnknown* outer, HRESULT* result) {
    return new DecoderFilter(P, outer, result);
}

// ---- registered pins

const PinTypeSetup kStreamAny{&MEDIATYPE_Stream, nullptr};
// The null second pointer leaves the subtype open: the record names the major type alone.
const PinTypeSetup kVideoAny{&MEDIATYPE_Video, nullptr};
const PinTypeSetup kAudioAny{&MEDIATYPE_Audio, nullptr};
const PinTypeSetup kVideoYuy2{&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2};
const PinTypeSetup kAudioPcm{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM};
// Holds copies of the two records above, which must therefore be defined first. Pins that use this
// list give its length by hand as 2, a number to change along with the list.
const PinTypeSetup kSplitterOutputs[] = {kVideoAny, kAudioAny};
// Unlike kStreamAny this names a subtype. It stands on both the output of the TS source and the
// input of its demultiplexer, so the two registrations match.
const PinTypeSetup kTransportStream{&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_TRANSPORT};

// name, rendered, output, zero, many, connects to filter, to pin, types
const PinSetup kSourcePins[] = {{L"Output", false, true, false, false, nullptr, nullptr, 1, &kStreamAny}};
// The output is marked both zero and many: a file may yield no stream of a kind or several, for
// example one video and two audio streams, so the number of pins is not fixed at registration.
const PinSetup kSplitterPins[] = {
    {L"Input", false, false, false, false, nullptr, nullptr, 1, &kStreamAny},
    {L"Output", false, true, true, true, nullptr, nullptr, 2, kSplitterOutputs},
};
// A single output with neither zero nor many set, since the source delivers one multiplexed
// stream; splitting it is left to the demultiplexer.
const PinSetup kTsSourcePins[] = {{L"Output", false, true, false, false, nullptr, nullptr, 1, &kTransportStream}};
const PinSetup kTsDemuxPins[] = {
    {L"Input", false, false, false, false, nullptr, nullptr, 1, &kTransportStream},
    {L"Output", false, true, true, true, nullptr, nullptr, 2, kSplitterOutputs},
};
// For classes created as demultiplexers but registered without an input pin, as sources are. The
// output carries the same flags and types as a splitter's.
const PinSetup kReaderPins[] = {{L"Output", false, true, true, true, nullptr, nullptr, 2, kSplitterOutputs}};
// Any video subtype is registered for the input, but YUY2 alone for the output. YUV Transform and
// the DMO wrapper share this list with the decoders.
const PinSetup kVideoDecoderPins[] = {
    {L"Input", false, false, false, false, nullptr, nullptr, 1, &kVideoAny},
    {L"Output", false, true, false, false, nullptr, nullptr, 1, &kVideoYuy2},
};
const PinSetup kAudioDecoderPins[] = {
    {L"Input", false, false, false, false, nullptr, nullptr, 1, &kAudioAny},
    {L"Output", false, true, false, false, nullptr, nullptr, 1, &kAudioPcm},
};
// The one list here with the rendered flag set: its input is where the data ends, and there is no
// output.
const PinSetup kRendererPins[] = {{L"In", true, false, false, false, nullptr, nullptr, 1, &kAudioPcm}};

// By DirectShow's convention automatic connection tries filters of higher merit first and passes
// over those at MERIT_DO_NOT_USE, which have to be added to a graph explicitly.
constexpr DWORD kLowerMerit = MERIT_UNLIKELY;  // below the decoders, above "do not use"

// Takes the pin count from the array, so kSplitterPins gives 2 and the count cannot drift from the
// list. The pins argument must be a real array, as std::size does not accept a pointer; a record
// without pins is therefore written out by hand. The class id must be a named object, because its
// address is stored.
#define QN_FILTER(var, clsid, name, merit, pins) \
    const FilterSetup var { &clsid, name, merit, static_cast<unsigned>(std::size(pins)), pins }

// The sources and splitters down to kContainerSourceSetup are all registered at MERIT_DO_NOT_USE.
// Raising one would let it compete for automatic connections.
QN_FILTER(kFileSourceSetup, CLSID_AsyncReader, L"File Source (Async.)", MERIT_DO_NOT_USE, kSourcePins);
QN_FILTER(kAviSplitterSetup, CLSID_AviSplitter, L"AVI Splitter", MERIT_DO_NOT_USE, kSplitterPins);
QN_FILTER(kMpeg1SplitterSetup, CLSID_Mpeg1StreamSplitter, L"MPEG-I Stream Splitter", MERIT_DO_NOT_USE, kSplitterPins);
QN_FILTER(kWaveParserSetup, CLSID_WaveParser, L"Wave Parser", MERIT_DO_NOT_USE, kSplitterPins);
QN_FILTER(kStreamParserSetup, CLSID_MainConceptStreamParser, L"MainConcept Stream Parser", MERIT_DO_NOT_USE,
          kSplitterPins);
QN_FILTER(kMxfSetup, CLSID_MxfDemuxer, L"MXF Demuxer", MERIT_DO_NOT_USE, kSplitterPins);
QN_FILTER(kFlvSetup, CLSID_FlvSplitter, L"FLV Splitter", MERIT_DO_NOT_USE, kSplitterPins);
QN_FILTER(kQuarnelDemuxSetup, CLSID_QuarnelMpegDemultiplexer, L"Quarnel MPEG Demultiplexer", MERIT_DO_NOT_USE,
          kSplitterPins);
QN_FILTER(kVobDemuxSetup, CLSID_QuarnelVobDemux, L"Quarnel Vob Demux", MERIT_DO_NOT_USE, kSplitterPins);
QN_FILTER(kElecardDemuxSetup, CLSID_ElecardMpegDemultiplexer, L"Elecard MPEG Demultiplexer", MERIT_DO_NOT_USE,
          kSplitterPins);
QN_FILTER(kMpegSplitterSetup, CLSID_MpegSplitter, L"MPEG-Splitter", MERIT_DO_NOT_USE, kSplitterPins);
QN_FILTER(kTsSourceSetup, CLSID_TsSource, L"TS Source", MERIT_DO_NOT_USE, kTsSourcePins);
QN_FILTER(kTsDemuxSetup, CLSID_TsDemultiplexer, L"Demux", MERIT_DO_NOT_USE, kTsDemuxPins);
QN_FILTER(kAsfReaderSetup, CLSID_AsfReader, L"WM ASF Reader", MERIT_DO_NOT_USE, kReaderPins);
QN_FILTER(kRealSourceSetup, CLSID_RealMediaSource, L"RealMedia Source", MERIT_DO_NOT_USE, kReaderPins);
// The name and the class ids cross here: "AsyncReader" is the display name of
// CLSID_ContainerSource, while CLSID_AsyncReader belongs to "File Source (Async.)". A search by
// name and one by id thus find different classes.
QN_FILTER(kContainerSourceSetup, CLSID_ContainerSource, L"AsyncReader", MERIT_DO_NOT_USE, kReaderPins);

QN_FILTER(kMpegDecoderSetup, CLSID_QuarnelMpegVideoDecoder, L"Quarnel MPEG Video Decoder", MERIT_DO_NOT_USE,
          kVideoDecoderPins);
QN_FILTER(kMpegDecoder422Setup, CLSID_QuarnelMpegVideoDecoder422, L"Quarnel MPEG Video Decoder 4:2:2", MERIT_DO_NOT_USE,
          kVideoDecoderPins);
QN_FILTER(kDvDecoderSetup, CLSID_DvVideoDecoder, L"DV Video Decoder", MERIT_DO_NOT_USE, kVideoDecoderPins);
QN_FILTER(kCanopusSetup, CLSID_CanopusDvDecoder, L"CanopusDv Video Decoder", MERIT_DO_NOT_USE, kVideoDecoderPins);
QN_FILTER(kAviDecompressorSetup, CLSID_AviDecompressor, L"AVI Decompressor", MERIT_DO_NOT_USE, kVideoDecoderPins);
// The one video decoder at MERIT_NORMAL, and so ahead of YUV Transform when merit decides.
QN_FILTER(kH264Setup, CLSID_H264Decoder, L"H264 Decoder", MERIT_NORMAL, kVideoDecoderPins);
QN_FILTER(kRealVideoSetup, CLSID_RealVideoDecoder, L"RealVideo Decoder", MERIT_DO_NOT_USE, kVideoDecoderPins);
QN_FILTER(kYuvTransformSetup, CLSID_YuvTransform, L"YUV Transform", kLowerMerit, kVideoDecoderPins);
QN_FILTER(kDmoWrapperSetup, CLSID_DMOWrapperFilter, L"DMO Wrapper Filter", MERIT_DO_NOT_USE, kVideoDecoderPins);

QN_FILTER(kAc3Setup, CLSID_Ac3Filter, L"AC3 Filter", MERIT_DO_NOT_USE, kAudioDecoderPins);
QN_FILTER(kElecardAudioSetup, CLSID_ElecardAudioDecoder, L"Elecard Audio Decoder", MERIT_DO_NOT_USE, kAudioDecoderPins);
QN_FILTER(kAacSetup, CLSID_CoreAacAudioDecoder, L"CoreAAC Audio Decoder", MERIT_DO_NOT_USE, kAudioDecoderPins);
QN_FILTER(kRealAudioSetup, CLSID_RealAudioDecoder, L"RealAudio Decoder", MERIT_DO_NOT_USE, kAudioDecoderPins);
// The one audio decoder at MERIT_NORMAL; the others in this group are at MERIT_DO_NOT_USE.
QN_FILTER(kFfdsSetup, CLSID_FfdsAudioDecoder, L"FFDSAudio Decoder", MERIT_NORMAL, kAudioDecoderPins);
QN_FILTER(kAudioRendererSetup, CLSID_AudioRenderer, L"Audio Renderer", MERIT_NORMAL, kRendererPins);
// The kit's video renderer under another class id: like it, no registered pin.
const FilterSetup kTsVideoRenderSetup{&CLSID_TsVideoRenderer, L"Video Render", MERIT_DO_NOT_USE, 0, nullptr};

#undef QN_FILTER

// The null pointer ends the list, as the table entry passes no count; a new extension goes before
// it. Of the entries written out in kFactories, the WM ASF Reader's alone gives extensions.
const wchar_t* const kAsfExtensions[] = {L".asf", L".wma", L".wmv", nullptr};

// name, class id, creation, filter record, extensions
const FactoryEntry kFactories[] = {
    // ---- playback: file source and demultiplexers
    {L"File Source (Async.)", &CLSID_AsyncReader, &FileSource::CreateInstance, &kFileSourceSetup},
    {L"AVI Splitter", &CLSID_AviSplitter, &CreateDemultiplexer<kAviSplitter>, &kAviSplitterSetup},
    {L"MPEG-I Stream Splitter", &CLSID_Mpeg1StreamSplitter, &CreateDemultiplexer<kMpeg1StreamSplitter>,
     &kMpeg1SplitterSetup},
    {L"Wave Parser", &CLSID_WaveParser, &CreateDemultiplexer<kWaveParser>, &kWaveParserSetup},
    {L"MainConcept Stream Parser", &CLSID_MainConceptStreamParser, &CreateDemultiplexer<kMainConceptStreamParser>,
     &kStreamParserSetup},
    {L"MXF Demuxer", &CLSID_MxfDemuxer, &CreateDemultiplexer<kMxfDemuxer>, &kMxfSetup},
    {L"FLV Splitter", &CLSID_FlvSplitter, &CreateDemultiplexer<kFlvSplitter>, &kFlvSetup},
    {L"Quarnel MPEG Demultiplexer", &CLSID_QuarnelMpegDemultiplexer, &CreateDemultiplexer<kQuarnelMpegDemultiplexer>,
     &kQuarnelDemuxSetup},
    {L"Quarnel Vob Demux", &CLSID_QuarnelVobDemux, &CreateDemultiplexer<kQuarnelVobDemux>, &kVobDemuxSetup},
    {L"Elecard MPEG Demultiplexer", &CLSID_ElecardMpegDemultiplexer, &CreateDemultiplexer<kElecardMpegDemultiplexer>,
     &kElecardDemuxSetup},
    {L"MPEG-Splitter", &CLSID_MpegSplitter, &CreateDemultiplexer<kMpegSplitter>, &kMpegSplitterSetup},
    {L"WM ASF Reader", &CLSID_AsfReader, &CreateDemultiplexer<kAsfReader>, &kAsfReaderSetup, kAsfExtensions},
    {L"RealMedia Source", &CLSID_RealMediaSource, &CreateDemultiplexer<kRealMediaSource>, &kRealSourceSetup},
    {L"AsyncReader", &CLSID_ContainerSource, &CreateDemultiplexer<kContainerSource>, &kContainerSourceSetup},
    // ---- playback: video decoders
    {L"Quarnel MPEG Video Decoder", &CLSID_QuarnelMpegVideoDecoder, &CreateDecoder<kQuarnelMpegVideoDecoder>,
     &kMpegDecoderSetup},
    {L"Quarnel MPEG Video Decoder 4:2:2", &CLSID_QuarnelMpegVideoDecoder422,
     &CreateDecoder<kQuarnelMpegVideoDecoder422>, &kMpegDecoder422Setup},
    {L"DV Video Decoder", &CLSID_DvVideoDecoder, &CreateDecoder<kDvVideoDecoder>, &kDvDecoderSetup},
    {L"CanopusDv Video Decoder", &CLSID_CanopusDvDecoder, &CreateDecoder<kCanopusDvDecoder>, &kCanopusSetup},
    {L"AVI Decompressor", &CLSID_AviDecompressor, &CreateDecoder<kAviDecompressor>, &kAviDecompressorSetup},
    {L"H264 Decoder", &CLSID_H264Decoder, &CreateDecoder<kH264Decoder>, &kH264Setup},
    {L"RealVideo Decoder", &CLSID_RealVideoDecoder, &CreateDecoder<kRealVideoDecoder>, &kRealVideoSetup},
    {L"YUV Transform", &CLSID_YuvTransform, &CreateDecoder<kYuvTransform>, &kYuvTransformSetup},
    {L"DMO Wrapper Filter", &CLSID_DMOWrapperFilter, &CreateDecoder<kDmoWrapper>, &kDmoWrapperSetup},
    // ---- playback: audio decoders and the null audio renderer
    {L"AC3 Filter", &CLSID_Ac3Filter, &CreateDecoder<kAc3Filter>, &kAc3Setup},
    {L"Elecard Audio Decoder", &CLSID_ElecardAudioDecoder, &CreateDecoder<kElecardAudioDecoder>, &kElecardAudioSetup},
    {L"CoreAAC Audio Decoder", &CLSID_CoreAacAudioDecoder, &CreateDecoder<kCoreAacAudioDecoder>, &kAacSetup},
    {L"RealAudio Decoder", &CLSID_RealAudioDecoder, &CreateDecoder<kRealAudioDecoder>, &kRealAudioSetup},
    {L"FFDSAudio Decoder", &CLSID_FfdsAudioDecoder, &CreateDecoder<kFfdsAudioDecoder>, &kFfdsSetup},
    {L"Audio Renderer", &CLSID_AudioRenderer, &NullAudioRenderer::CreateInstance, &kAudioRendererSetup},
    // ---- the transport-stream graph: source, demultiplexer, the kit's video renderer
    {L"TS Source", &CLSID_TsSource, &TsSource::CreateInstance, &kTsSourceSetup},
    {L"Demux", &CLSID_TsDemultiplexer, &CreateDemultiplexer<kTsDemultiplexer>, &kTsDemuxSetup},
    {L"Video Render", &CLSID_TsVideoRenderer, &TsVideoRender::CreateInstance, &kTsVideoRenderSetup},
    // ---- recording: AVI Mux, File Writer, the two MPEG encoders, WM ASF Writer
    QN_RECORDING_FACTORY_ENTRIES,
};

}  // namespace

// Has to stay in this source file, since kFactories lies in an unnamed namespace and cannot be
// reached from another one.
QN_COM_MODULE(kFactories);
