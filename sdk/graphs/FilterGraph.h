// The media graph object: one graph of the media graph manager (on-air, cued,
// recorder, analysis or capture-device graph) with everything kept about it:
// the filters it holds, the private interfaces of the kit's renderers and push
// sources, the opened file's media types, the playback state, the rectangles,
// the time base and the file-information record.
//
// Operations report 1 for success and 0 for failure, or pass a result code
// through. Each filter field holds one reference and the filter is in the
// graph (it is removed before it is released); an interface field is released
// before its filter. The object has no lock: the manager serialises its
// calls. Every wait for the graph's state is bounded (kStateWaitMs), so that
// one filter that never stops cannot hang a close.
//
// Files: FilterGraphObject.cpp (life, set-up, closing, the small operations),
// FilterGraphPlayback.cpp (running, ranges, positions), FilterGraphReset.cpp
// (emptying the graph), RecordingGraph.cpp (the recording graph: push sources
// into an MPEG encoder, an AVI Mux with a File Writer, or an ASF writer),
// RecordingProfile.cpp (the ASF profile built for each recording),
// TimeCode.cpp (time codes), FilterGraphSettings.cpp (decoder and renderer
// settings, the file information), CaptureGraph.cpp (the capture-device
// graph), StreamSelection.cpp (DVD audio and sub-picture streams),
// AnalysedInformation.cpp (the MPEG analysis); the graph builders:
// FilterGraphOpen.cpp and OpenDispatch.cpp (opening a file),
// BuildMpegProgramStream.cpp (the MPEG program-stream graph and its rebuild),
// ChromaProbe.cpp (the MPEG-2 chroma format a demultiplexer announces),
// BuildAudioBranch.cpp (the audio half shared by the video builders and its
// audio renderer), BuildSteps.cpp (the steps the builders share), BuildAvi.cpp,
// BuildMxfFlv.cpp, BuildRealMedia.cpp, BuildAsfMp4.cpp, BuildAudioFile.cpp,
// BuildVob.cpp, BuildRenderFile.cpp.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "filters/interfaces/PrivateInterfaces.h"
#include "platform/avfilters/AvFilterInterfaces.h"
#include "platform/graph/DeviceInterfaces.h"
#include "platform/wmprofile/ProfileInterfaces.h"
#include "sdk/graphs/DXGraph.h"
#include "sdk/graphs/MediaGraphs.h"

class CMediaGraphManager;

// Something a graph may own beside its filters; none is made today.
class CGraphAuxiliary {
public:
    virtual ~CGraphAuxiliary() = default;
};

// Writes the system profile at `index` to "Card_0.prx" in the current folder.
// No operation of the kit calls it, and no profile manager of this platform
// keeps system profiles, so beyond E_POINTER for a null output it prints
// "MapProfile: Failed to QI IWMProfileManager2!" and gives E_UNEXPECTED.
HRESULT MapProfile(DWORD index, IWMProfile** profile);

class CFilterGraph : public CDXGraph {
public:
    // Bits of the stream mask.
    static constexpr uint32_t kMaskVideo = 0x1;
    static constexpr uint32_t kMaskAudio = 0x10;           // audio of the file
    static constexpr uint32_t kMaskCompanionAudio = 0x20;  // audio of a companion file
    static constexpr uint32_t kMaskRealMedia = 0x100;      // a RealMedia source
    // Pins kept of each kind of demultiplexer output.
    static constexpr int kStreamPins = kPinListCapacity;
    // The longest wait for the graph to report stopped.
    static constexpr uint32_t kStateWaitMs = 5000;
    // The renderers' schedule mode that presents samples on the graph clock.
    static constexpr uint32_t kGraphClockSchedule = 4096;

    CFilterGraph(uint32_t pushSourceReserved, uint32_t renderChannel);
    // Releases what the object owns; the manager closes or resets a graph
    // before it deletes it.
    ~CFilterGraph() override;

    // ---------------------------------------------------------------- virtual slots
    // (after the destructor, Create, Release and Attach of the wrapper)

    // Does nothing: 0.
    virtual uint32_t ReservedOperation(uint32_t value);
    // Builds the playback graph of a media file into the emptied graph (a
    // running graph is stopped first): the card's video renderer, the file
    // source, the builder of the file's format (by the source's subtype,
    // then by the extension), then the file information. 1 when built; 0
    // with the graph emptied when the format is unknown, the builder fails or
    // the video renderer ends with no picture format to read.
    virtual BOOL Open(const wchar_t* path);
    // Hands the time base to the renderers (and the volume to the audio
    // renderer), then runs the graph: 1 when it runs, 0 when it cannot.
    virtual BOOL Play();
    // Sets the play range from two time codes and moves to the in point: 0
    // for an out point below the in point (not 0) or a failed seek, the range
    // and the renderers then as they were. The run state stays.
    virtual BOOL PlayRange(uint32_t inHours, uint32_t inMinutes, uint32_t inSeconds, uint32_t inFrames,
                           uint32_t outHours, uint32_t outMinutes, uint32_t outSeconds, uint32_t outFrames);
    // Stops, waits for the graph to report stopped, keeps the position in
    // seconds and rewinds to 0 with the in point 0; 1, or 0 when the graph
    // does not report stopped within kStateWaitMs (one log line, nothing kept).
    virtual BOOL Stop();
    // The position as a frame number (the wrapper's).
    virtual BOOL GetCurrentFrame(LONGLONG* frame);
    // The position in 100 ns, held at the out point and at the duration; 0,
    // with *position untouched, when it cannot be read.
    virtual BOOL GetCurrentPosition(LONGLONG* position);

    // ---------------------------------------------------------------- set-up and closing

    // Stores the card index and two values kept unread, makes the two media
    // type records and the graph, and keeps the graph's event interface; 0
    // when the graph cannot be created (the records stay).
    BOOL Init(uint32_t cardIndex, uint32_t reserved1, uint32_t reserved2);
    // Drops the media type records, stops (bounded) and resets the graph: 1,
    // or 0 when the graph did not report stopped (it is reset all the same).
    BOOL Close();
    // Removes the filter of the field from the graph and releases it: 1 (also
    // for an empty field), or 0 when the graph keeps it (the field too).
    BOOL RemoveAndReleaseFilter(qn::com::ComPtr<IBaseFilter>* field);
    // 1 (25 frames a second) or 0 (29.97), for the next Open; any other value
    // gives 0 and keeps the standard.
    BOOL SetVideoStandard(uint32_t standard);
    // A bit-rate exclusion of stream 1 added to the profile; the first failing
    // call ends it with its result (E_POINTER for no profile).
    HRESULT AddBitrateMutualExclusion(IWMProfile* profile);
    // The capture crossbar's property pages; 0 while no crossbar is held.
    BOOL ShowCrossbarPropertyPages();

    // ---------------------------------------------------------------- recording
    //
    // Writer kinds of the recording graph.
    enum RecorderWriterKind : uint32_t {
        kWriterMpeg = 1,  // an MPEG encoder, its own file sink
        kWriterAvi = 2,   // AVI Mux into a File Writer
        kWriterAsf = 3,   // ASF writer with a profile built per recording
    };

    // The settings the next profile is built from: video bit rate (bit/s),
    // quality (0 constant bit rate, above 0 variable at that quality), size.
    void SetRecordingSettings(uint32_t bitsPerSecond, uint32_t quality, uint32_t width, uint32_t height);
    // Builds the recording graph into the file at `path`: both push sources
    // (the video one sending `width` x `height`) connected to a writer of the
    // kind. The writer of the kind held stays for reuse; the push sources and
    // the File Writer are made anew. 1 with the built flag set; 0 at the first
    // failing step (what was added stays until the next opening or close),
    // for a null path and for any other kind. The file is opened when the
    // graph pauses: a path that cannot be written fails the run, not this.
    BOOL RecorderOpen(const wchar_t* path, uint32_t kind, uint32_t width, uint32_t height);
    // Stops the graph through Stop (which waits at most kStateWaitMs for it
    // to report stopped and rewinds it), then removes every recorder filter
    // (removal stops a filter that is still running) and clears the built
    // flag; 1.
    BOOL RecorderClose();
    // Removes and releases the push sources, the writer (with `withWriter`)
    // and the File Writer: 1, or 0 at the first filter the graph keeps (the
    // ones behind it stay).
    BOOL ReleaseRecorderFilters(BOOL withWriter);
    // Sets the writer's output format from a recorder configuration: bit rate
    // (kbit/s x 1,000), 25 frames a second and, with VIDEOINFOHEADER2, the
    // picture aspect. 1 without a writer; 0 when the writer has no connected
    // input or no IAMStreamConfig, when the format cannot be read or set, or
    // when the bit rate does not fit the format's 32-bit field. The two last
    // values are not read.
    BOOL SetEncoderFormat(RecorderConfiguration config, uint32_t unused1, uint32_t unused2);

    // The ASF profile of the recording settings: one audio stream (number 1,
    // "Audio1") and one video stream (number 2, "Video1"), its name
    // "quarnelProfile_<card>" and description; one reference for the caller.
    // The first failing step's result (E_POINTER without an output or a
    // profile manager).
    HRESULT BuildRecordingProfile(IWMProfile** profile);
    HRESULT AddProfileStreams(IWMProfile* profile);
    // E_INVALIDARG for a null profile.
    HRESULT SetProfileDescription(IWMProfile* profile);

    // ---------------------------------------------------------------- playback control
    // ---------------------------------------------------------------- playback control

    // Pauses unless paused already; 1.
    BOOL Pause();
    // Moves the position forward by a time code (an offset); 0 when the
    // position cannot be read or the target lies past the duration.
    BOOL SeekForward(uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t frames);
    // The in and out points as time codes, and in 100 ns; 1.
    BOOL GetRangeTimeCodes(MediaTimeCode* in, MediaTimeCode* out);
    BOOL GetRangePositions(LONGLONG* in, LONGLONG* out);
    // The card time the first sample maps to, as two halves; 1.
    BOOL SetStartTime(uint32_t low, uint32_t high);
    // Empties the graph (every filter removed, held ones released) and the
    // state of the opened file; card index, channel, schedule mode, standard,
    // demultiplexer number, sub-picture flag, volume, time base and rectangles
    // stay. 0 at the first filter the graph keeps.
    BOOL Reset();
    // Releases the source branch of an MPEG graph (sources, demultiplexer,
    // audio parser, decoders) before it is built anew; the renderers, the
    // colour converter and the VOB pair stay. 0 at the first filter kept.
    BOOL ReleaseMpegBranch();

    // ---------------------------------------------------------------- graph builders
    //
    // What Open calls once it has recognised a file: each adds the format's
    // filters into the fields given by address (one reference each), connects
    // them from the source to the renderers and gives 1 when the graph is
    // built. The first step that fails gives 0; nothing is undone (the open
    // resets the graph). The templates are media types of one major type,
    // every other field empty.
    using FilterField = qn::com::ComPtr<IBaseFilter>;

    // AVI: the splitter after the source; DV decoder connected directly, else
    // the AVI decompressor, else the Canopus DV decoder; then the audio branch.
    // Needs the source filter and the video renderer. `audioTemplate` and
    // `reserved` are not read.
    BOOL BuildAviGraph(const wchar_t* path, FilterField* source, FilterField* demultiplexer, FilterField* videoDecoder,
                       FilterField* audioDecoder, FilterField* videoRenderer, FilterField* audioRenderer,
                       CMediaType videoTemplate, CMediaType audioTemplate, uint32_t reserved);
    // MXF: the demultiplexer after the source, the MPEG video decoder
    // connected directly and set up, then the audio branch.
    BOOL BuildMxfGraph(const wchar_t* path, FilterField* source, FilterField* demultiplexer, FilterField* videoDecoder,
                       FilterField* audioDecoder, FilterField* videoRenderer, FilterField* audioRenderer,
                       CMediaType videoTemplate);
    // FLV: the splitter, the video decoder by a graph connection, then the
    // audio branch, whose failure leaves a graph that plays without sound.
    BOOL BuildFlvGraph(const wchar_t* path, FilterField* source, FilterField* demultiplexer, FilterField* videoDecoder,
                       FilterField* audioDecoder, FilterField* videoRenderer, FilterField* audioRenderer,
                       CMediaType videoTemplate);
    // RealMedia: from the RealMedia source Open added; a file without audio
    // is refused. Writes audio format code 131 and, on success, mask bit 0x10.
    BOOL BuildRealMediaGraph(FilterField* realMediaSource, FilterField* videoDecoder, FilterField* audioDecoder,
                             FilterField* videoRenderer, FilterField* audioRenderer, CMediaType videoTemplate,
                             CMediaType audioTemplate);
    // ASF and WMV: the card's audio renderer (whatever the schedule mode),
    // the ASF reader into the source filter field, a video media object by
    // the video subtype and the audio media object. `unused` is not read.
    BOOL BuildAsfGraph(const wchar_t* path, FilterField* unused, FilterField* videoDecoder, FilterField* audioDecoder,
                       FilterField* videoRenderer, FilterField* audioRenderer);
    // MP4, Matroska and transport streams: the container source into the
    // source filter field, the decoder by the video subtype, then the audio
    // branch from the source.
    BOOL BuildMp4Graph(const wchar_t* path, FilterField* unused, FilterField* videoDecoder, FilterField* audioDecoder,
                       FilterField* videoRenderer, FilterField* audioRenderer);
    // MP3, MPA, WAV and WMA files (no video renderer): the reader and parser
    // by extension, the audio renderer, the decoder by the pin's subtype; WMA
    // is rendered by the graph itself (code 141).
    BOOL BuildAudioFileGraph(const wchar_t* path, FilterField* secondSource, FilterField* audioParser,
                             FilterField* audioDecoder, FilterField* audioRenderer);
    // The VOB source and demultiplexer of a program stream whose sub-pictures
    // are shown; the file source interface field then holds the VOB source's.
    BOOL BuildVobGraph(const wchar_t* path, FilterField* vobSource, FilterField* vobDemultiplexer);
    // MPEG-1 system streams and video, Video CD files and MPEG-2 program
    // streams: the demultiplexer of the stream kind (1 MPEG-1, 2 MPEG-2, 3
    // MPEG-2 of a .vob file) after the source, the MPEG video decoder of its
    // chroma format, the DVD sub-pictures of kind 3 into the decoder, the
    // video renderer, then the audio branch (a new audio renderer when
    // `addRenderer` is not 0, else the one in the graph). Records the kind.
    BOOL BuildMpegProgramStreamGraph(const wchar_t* path, FilterField* source, FilterField* demultiplexer,
                                     FilterField* videoDecoder, FilterField* audioDecoder, FilterField* videoRenderer,
                                     FilterField* audioRenderer, CMediaType videoTemplate, CMediaType audioTemplate,
                                     uint32_t streamKind, uint32_t addRenderer);
    // Builds the source branch of an opened program-stream file anew with the
    // kind its open recorded (after the audio stream changed), keeping the
    // renderers: 1, or 0 (the graph then not reset). A file the open did not
    // build through the program-stream graph is refused with the graph
    // untouched.
    BOOL ReopenMpeg(const wchar_t* path);
    // The stream kind the last program-stream build recorded; 0 for a file
    // opened by another builder.
    uint32_t StreamKind() const { return m_nStreamKind; }
    // The chroma format (0..3) of the last sequence extension announced on
    // the filter's free video outputs, 0 when none is; the pin enumeration's
    // failure, or VFW_E_TYPE_NOT_ACCEPTED for a sequence header without its
    // start-code prefix.
    static int32_t ProbeMpegChromaFormat(IBaseFilter* filter);
    // The audio half of a playback graph: the demultiplexer's audio pins
    // (sorted by id), else those of a companion audio file; the audio
    // renderer when `addRenderer` is not 0; the decoder chosen by the
    // selected pin's subtypes, with the audio format code it records. 1 also
    // when there is no audio.
    BOOL BuildAudioBranch(const wchar_t* path, FilterField* secondSource, FilterField* demultiplexer,
                          FilterField* audioParser, FilterField* audioDecoder, FilterField* audioRenderer,
                          uint32_t addRenderer);

    // Builders that let the graph render the file itself; no open calls them.
    // Each succeeds when, after rendering, the filter of `renderer` has no
    // free input pin (then mask bit 0x10 is set).
    BOOL RenderFileAndCheck(const wchar_t* path, FilterField* renderer);
    // The audio renderer added first (as the RealMedia builder adds it).
    BOOL RenderFileWithAudioRenderer(const wchar_t* path, FilterField* unused, FilterField* renderer,
                                     FilterField* audioRenderer);
    // The audio renderer and "YUV Transform" (into `transform`) added first.
    BOOL RenderFileWithYuvTransform(const wchar_t* path, FilterField* transform, FilterField* renderer,
                                    FilterField* audioRenderer);
    // As the RealMedia builder, through "RealMedia Splitter" after the source
    // (a class not served here: the add fails, 0).
    BOOL BuildRealMediaSplitterGraph(FilterField* source, FilterField* splitter, FilterField* videoDecoder,
                                     FilterField* audioDecoder, FilterField* videoRenderer, FilterField* audioRenderer,
                                     CMediaType videoTemplate, CMediaType audioTemplate);
    // A program stream with exactly one video pin named like "H264": the
    // demultiplexer and source are removed and the graph renders the file.
    BOOL RenderH264MpegFile(const wchar_t* path, FilterField* source, FilterField* demultiplexer, FilterField* renderer,
                            FilterField* audioRenderer, CMediaType videoTemplate);

    // ---------------------------------------------------------------- decoder and renderer settings
    //
    // FilterGraphSettings.cpp. Results 1 for success, 0 for failure.

    // Picture adjustments of the MPEG video decoder, 0..255 (larger values
    // count as 255): 1 when the decoder answers S_OK; 0 without a decoder
    // control (no call made).
    BOOL SetBrightness(uint32_t value);
    BOOL SetContrast(uint32_t value);
    BOOL SetHue(uint32_t value);
    BOOL SetSaturation(uint32_t value);
    // The decoder values of the adjustments (single precision from double
    // arithmetic): brightness -255 .. 253.0078125, contrast and saturation
    // 0 .. 10 (1 at 128), hue -180 .. 178.59375.
    static float BrightnessValue(uint32_t value);
    static float ContrastValue(uint32_t value);
    static float HueValue(uint32_t value);
    // Stores the volume (below 0 or above 255: 255) and sends it to the audio
    // renderer when there is one; 1.
    BOOL SetAudioVolume(int volume);
    // The audio renderer's channel mode, when there is one; 1.
    BOOL SetAudioChannel(uint32_t mode);
    // 0 or 1, for the next MPEG open; any other value gives 0.
    BOOL SetDemultiplexerNumber(uint32_t number);
    // The destination rectangle (x, y, x + width, y + height), stored and sent
    // when there is a video renderer; 1.
    BOOL SetDveDestWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
    // The source rectangle likewise; 0 (stored all the same) without a video
    // renderer.
    BOOL SetDveSourceWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
    // To the video renderer, then the audio renderer, each when present; 1.
    BOOL SetRenderSuspended(uint32_t suspended);
    // The renderer's busy flag, 0 when there is no renderer; 1.
    BOOL GetVideoRenderBusy(int* busy);
    BOOL GetAudioRenderBusy(int* busy);
    // The video renderer's streaming flag and the time of its last frame: its
    // answer, or 0 without a video renderer.
    BOOL GetRendererPosition(int* streaming, int64_t* lastFrameTime);
    // At most kMaxMosaicBlocks blocks, each inside the 720 x 576 output with
    // a cell no larger than the block: 1 once handed to the renderer (count
    // 0: an empty list); 0 for a null list, too many blocks, no video renderer
    // or any bad block (then nothing is sent).
    static constexpr uint32_t kMaxMosaicBlocks = 100;
    BOOL SetMosaicRectangles(const MosaicBlock* blocks, uint32_t count);
    static bool IsValidMosaicBlock(const MosaicBlock& block);
    // The video renderer's output path: 1 when it takes it.
    BOOL SetOutputPath(uint32_t path);
    // The file-information record of the opened file: 1; without an opened
    // file 88 zero bytes and 0.
    BOOL GetFileInformation(GraphFileInformation* info);

    // ---------------------------------------------------------------- capture-device graph
    //
    // CaptureGraph.cpp. The device's capture output through the AVI
    // decompressor into the video renderer on its captured-stream path.

    // Resets the graph, then builds it for the device: 0 when the reset or the
    // build fails.
    BOOL OpenCapture(const wchar_t* deviceName, uint32_t width, uint32_t height);
    // The device, the renderer configured for the captured stream, the
    // decompressor and "YUV Transform"; 0 at the first step that fails
    // (nothing undone).
    BOOL BuildCaptureGraph(const wchar_t* deviceName, uint32_t width, uint32_t height);
    // Binds the video input device whose friendly name is exactly
    // `deviceName`, adds it under that name, holds its capture stream
    // configuration (the capture format then asks for width x height) and its
    // crossbar when it has one, and puts the device into `device`; 0 when
    // there is no such device or it has no capture stream configuration.
    BOOL OpenCaptureDevice(const wchar_t* deviceName, FilterField* device, uint32_t width, uint32_t height);

    // ---------------------------------------------------------------- stream selection
    //
    // StreamSelection.cpp. The DVD streams of a program stream changed at the
    // current position: the graph is stopped, the stream's branch rebuilt and
    // the range set from that position to the end (the out point is dropped);
    // the caller runs the graph again. The same index gives 1 and changes
    // nothing; a graph that neither runs nor holds a file stores the index for
    // the next open (1); an index not below the stream count gives 0 with the
    // graph untouched.

    // The program-stream graph's branch built anew for the audio stream
    // `index`. A file that graph did not build keeps its audio (0, the graph
    // as it was); a rebuild that fails gives 0 over the stopped graph and
    // keeps the index.
    BOOL SetDvdAudioIndex(uint32_t index);
    // A new MPEG video decoder fed by the sub-picture stream `index`. A
    // failure after the stop (the decoder cannot be added, set up or
    // connected) gives 0, leaves the graph stopped and keeps the index.
    BOOL SetDvdSubPictureIndex(uint32_t index);

    // ---------------------------------------------------------------- MPEG analysis
    //
    // AnalysedInformation.cpp (with the analysed file information,
    // AnalysedInformation.h).

    // The stream analyser's time-stamp analysis of an "mpg", "dat", "vob" or
    // "m2p" file (any case): its status code (0 good) and *duration (100 ns).
    // 0 without analysing for any other file or a scanPercent above 100.
    static uint32_t AnalyseMpegFile(const wchar_t* path, uint32_t scanPercent, int64_t* duration);

    // The frame time of the file information (cells 8 and 9).
    int64_t AverageFrameTime() const;
    const GraphFileInformation& FileInformation() const { return m_FileInfo; }

protected:
    friend class CMediaGraphManager;
    friend class CCardGraphManager;
    // Tests set what the builders would set (tests/support/graphs/FilterGraphAccess.h).
    friend struct CFilterGraphTestAccess;

    // Polls the graph's state (each query waits up to 10 ms) until it reports
    // stopped or kStateWaitMs have passed; false, with one log line naming
    // `who`, when it did not.
    bool WaitUntilStopped(const char* who);
    void SetAverageFrameTime(int64_t frameTime);
    // Releases the demultiplexer pins the graph keeps.
    void ReleaseStreamPins();
    // The connections of each writer kind: 1 when every one was made.
    BOOL ConnectEncoderInputs();
    BOOL ConnectAviChain();
    BOOL ConnectAsfWriterInputs();
    // The IFileSinkFilter of `writer` told `path`: 1 on success.
    static BOOL SetSinkFileName(IBaseFilter* writer, const wchar_t* path);
    // The profile's XML text into "Card_<card>.prx" in the folder of the
    // recording at `path`; its outcome is not used.
    void SaveProfileBeside(IWMProfile* profile, const wchar_t* path);

    // Steps the builders share (BuildSteps.cpp, BuildAudioBranch.cpp).
    //
    // The audio renderer into `field`: the system one at the graph-clock
    // schedule mode, else the card's, its control held and configured in the
    // audio branch's order, and its seeking interface held when `withSeeking`.
    bool AddBranchAudioRenderer(FilterField* field, bool withSeeking);
    // A filter of `clsid` into `field`, its IFileSourceFilter into `fileSource`,
    // loaded with `path`; false at the first step that fails.
    bool AddLoadedSource(REFCLSID clsid, const wchar_t* name, FilterField* field,
                         qn::com::ComPtr<IFileSourceFilter>* fileSource, const wchar_t* path);
    // The first free video output of `upstream` straight to the first free
    // input of `downstream`, with `type`: 1 connected, 0 refused, -1 when a
    // pin is missing.
    int ConnectVideoDirect(IBaseFilter* upstream, IBaseFilter* downstream, const CMediaType& type);
    // The MPEG decoder's control into the decoder settings field and its
    // neutral settings; the result of its decoding switch (method 1), or
    // E_NOINTERFACE when the control is not there.
    HRESULT SetUpMpegDecoder(IBaseFilter* decoder);
    // The free outputs of `filter` offering the major type into `list` (one
    // reference each, at most kStreamPins; the rest emptied), and the same
    // list in the order of the pin ids.
    static HRESULT CollectPinList(IBaseFilter* filter, REFGUID majorType, qn::com::ComPtr<IPin>* list, int* count);
    static void SortPinList(qn::com::ComPtr<IPin>* list, int count);
    // Open's steps (FilterGraphOpen.cpp): the file source of `path` into the
    // source field with its interface, its reported type into the source
    // media type record (false at the first step that fails, or without a
    // file name); the video renderer's set-up before a build; and a failed
    // open's end (the graph emptied, the file information cleared): 0.
    bool AddSourceOfFile(const wchar_t* path);
    void ConfigureVideoRenderer();
    BOOL FailOpen();
    // The audio half of the RealMedia builders from `source`'s audio pins.
    BOOL BuildRealMediaAudio(IBaseFilter* source, FilterField* audioDecoder, FilterField* audioRenderer);
    // The render-file builders' success test.
    BOOL RenderedInto(const wchar_t* path, FilterField* renderer);
    // The current position as a time code of the file's frame time; false
    // when it cannot be read.
    bool ReadPositionTimeCode(MediaTimeCode* code);

    qn::com::ComPtr<IAMStreamConfig> m_pStreamConfig;
    qn::com::ComPtr<IAMCrossbar> m_pCrossbar;
    qn::com::ComPtr<IMediaEventEx> m_pMediaEvents;
    uint32_t m_nReservedWord = 0;
    qn::os::Handle m_hEndOfFileCopy = qn::os::kNullHandle;
    // Manual-reset events of the manager (playback graphs only); Reset resets them.
    qn::os::Handle m_hEvent3 = qn::os::kNullHandle;
    qn::os::Handle m_hEvent4 = qn::os::kNullHandle;
    int64_t m_llInPoint = 0;  // 100 ns
    // The opened flag, the out point and the duration are written under the
    // manager's lock (open, range, reset) while the status and the current
    // positions read them without it: an application polls them while the
    // monitor's automatic switch opens and empties the graphs.
    std::atomic<int64_t> m_llOutPoint{0};  // 0: to the end
    std::atomic<int64_t> m_llDuration{0};
    uint32_t m_nScheduleMode = 0;
    std::atomic<uint32_t> m_bOpened{0};
    uint32_t m_bRecorderBuilt = 0;
    // The running recording's writer reported that it could not write
    // (EC_ERRORABORT); cleared by the next opening.
    uint32_t m_bRecorderAborted = 0;
    uint32_t m_bRangeEndEnabled = 0;
    // Written without the manager's lock (MediaSetDVDSubEnable) while a build reads it.
    std::atomic<uint32_t> m_bSubpictureEnabled{1};
    uint32_t m_nVbrQuality = 0;
    uint32_t m_nRecordWidth = 360;
    uint32_t m_nRecordHeight = 288;
    uint32_t m_nRecordBitRate = 4200000;
    uint32_t m_bVbr = 0;
    uint32_t m_nSpare = 0;
    std::unique_ptr<CGraphAuxiliary> m_pAuxiliary;
    uint32_t m_nCardIndex = 0;
    uint32_t m_nReserved1 = 0;
    uint32_t m_nReserved2 = 0;
    uint32_t m_nPushSourceReserved = 0;
    uint32_t m_nRenderChannel = 0;
    uint32_t m_nSubpictureIndex = 0;
    uint32_t m_nSubpictureCount = 0;
    uint32_t m_nAudioIndex = 0;
    uint32_t m_nAudioCount = 0;
    uint32_t m_nVolume = 255;
    uint32_t m_nStreamMask = 0;
    uint32_t m_nDemuxNumber = 0;
    uint32_t m_nVideoStandard = 1;
    qn::com::ComPtr<IBaseFilter> m_pSourceFilter;
    qn::com::ComPtr<IBaseFilter> m_pSecondSource;
    qn::com::ComPtr<IBaseFilter> m_pRealMediaSource;
    qn::com::ComPtr<IFileSourceFilter> m_pFileSource;
    qn::com::ComPtr<IFileSourceFilter> m_pSecondFileSource;
    qn::com::ComPtr<IBaseFilter> m_pDemultiplexer;
    qn::com::ComPtr<IBaseFilter> m_pAudioParser;
    qn::com::ComPtr<IPin> m_pSubpicturePins[kStreamPins];
    qn::com::ComPtr<IPin> m_pAudioPins[kStreamPins];
    qn::com::ComPtr<IBaseFilter> m_pVideoDecoder;
    qn::com::ComPtr<IQuarnelVideoDecoder> m_pDecoderControl;
    qn::com::ComPtr<IBaseFilter> m_pColourConverter;
    qn::com::ComPtr<IBaseFilter> m_pVobDemultiplexer;
    qn::com::ComPtr<IBaseFilter> m_pVobSource;
    qn::com::ComPtr<IBaseFilter> m_pAudioDecoder;
    qn::com::ComPtr<IBaseFilter> m_pVideoRenderer;
    qn::com::ComPtr<IQuarnelVideoRenderer> m_pVideoRendererControl;
    qn::com::ComPtr<IBaseFilter> m_pAudioRenderer;
    qn::com::ComPtr<IQuarnelAudioRenderer> m_pAudioRendererControl;
    qn::com::ComPtr<IMediaSeeking> m_pAudioSeeking;
    qn::com::ComPtr<IBaseFilter> m_pVideoPushSource;
    qn::com::ComPtr<IQuarnelVideoPushSource> m_pVideoPushControl;
    qn::com::ComPtr<IBaseFilter> m_pAudioPushSource;
    qn::com::ComPtr<IQuarnelAudioPushSource> m_pAudioPushControl;
    qn::com::ComPtr<IBaseFilter> m_pWriter;
    qn::com::ComPtr<IBaseFilter> m_pFileWriter;
    uint32_t m_nWriterKind = 1;
    qn::com::ComPtr<IBaseFilter> m_pCaptureDevice;
    CMediaType m_SpareMediaType;
    std::unique_ptr<CMediaType> m_pFileMediaType;    // from Init to Close
    std::unique_ptr<CMediaType> m_pSourceMediaType;  // from Init to Close
    double m_dSavedPosition = 0.0;                   // seconds, kept by Stop
    RECT m_rcSource{0, 0, 720, 576};
    RECT m_rcDest{0, 0, 720, 576};
    int64_t m_llTimeBase = 0;  // card time, 100 ns
    GraphFileInformation m_FileInfo{};
    std::wstring m_strFilePath;
    qn::com::ComPtr<IWMProfileManager> m_pProfileManager;
    // The stream kind of the last program-stream build (1 MPEG-1, 2 MPEG-2
    // program stream, 3 one of a .vob file); 0 for any other build.
    uint32_t m_nStreamKind = 0;
};
