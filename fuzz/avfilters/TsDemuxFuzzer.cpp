// Fuzz target: the transport-stream demultiplexer's reading of a pushed
// stream. The input arrives through the pipe its input pin fills (in two
// pieces, then its end); a reader that opens names a pin for each stream of
// each program and delivers every enabled stream to its end.
#include <string>
#include <thread>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "fuzz/avfilters/TsSeeds.h"
#include "platform/avfilters/core/Demuxer.h"
#include "platform/avfilters/core/StreamPipe.h"
#include "platform/avfilters/playback/Demultiplexer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto pipe = std::make_shared<qn::av::StreamPipe>(size + 1);
    const size_t first = size / 2;
    pipe->Append(data, first, false);
    pipe->Append(data + first, size - first, false);
    pipe->End();
    qn::av::DemuxerOptions options;
    options.container = qn::av::ContainerType::Mpeg2Transport;
    options.live = true;
    options.subpictures = false;
    std::string error;
    std::unique_ptr<qn::av::Demuxer> demuxer = qn::av::Demuxer::Open(pipe, options, &error);
    if (!demuxer) {
        return 0;
    }
    const auto& streams = demuxer->Streams();
    for (const qn::av::DemuxedStream& s : streams) {
        for (const int program : s.programs) {
            if (qn::av::filters::ProgramPinName(s.id, program).empty()) __builtin_trap();
        }
    }
    for (size_t i = 0; i < streams.size(); ++i) demuxer->SetEnabled(i, true);
    demuxer->Start();
    std::vector<bool> ended(streams.size(), false);
    size_t open = streams.size();
    qn::av::DemuxItem item;
    while (open > 0) {
        std::this_thread::yield();
        for (size_t i = 0; i < streams.size(); ++i) {
            // The reader ends every stream at the end of the input.
            while (!ended[i] && demuxer->TryNext(i, &item)) {
                if (item.type == qn::av::DemuxItem::Type::End) {
                    ended[i] = true;
                    --open;
                }
            }
        }
    }
    demuxer->Stop();
    return 0;
}

QN_FUZZ_SEEDS(TsSeeds())
