/*
 * Runs each enabled stream of a demultiplexer on its own thread and gathers what came out into one
 * StreamRun per stream. RunStreams seeks if asked, starts the demultiplexer, launches the threads
 * and joins them before it returns. Each thread opens the decoder for its kind of stream and hands
 * it to Consume, which drives it from the stream's items and calls back to collect output. The
 * threads share the demultiplexer, but each writes to its own StreamRun, so the results need no
 * lock.
 */
#include "tests/platform/avfilters/core/PlaybackFixture.h"

#include <thread>

#include "platform/avfilters/core/AudioDecoder.h"
#include "platform/avfilters/core/VideoDecoder.h"
#include "tests/support/FrameCode.h"

namespace qn::av::test {

namespace {

// Decoders run on the stream's thread alone: FFmpeg's own worker threads
// synchronise through atomics that ThreadSanitizer cannot see in the
// uninstrumented libraries, so they would show as races there.
constexpr int kDecoderThreads = 1;

// Takes a stream's items until its End item; `decoder` (may be null) gets the
// segment window, the packets and the end, and `take` collects its output.
template <typename Decoder, typename Take>
void Consume(Demuxer& d, size_t index, StreamRun* run, Decoder* decoder, Take take) {
    DemuxItem item;
    // Next returning false also ends the loop; `ended` then stays false, which tells a stream that
    // was cut short from one that reached its End item.
    while (d.Next(index, &item)) {
        switch (item.type) {
            case DemuxItem::Type::Segment:
                ++run->segments;
                run->segment = item.segment;
                if (decoder != nullptr) {
                    // The decoder is flushed before it gets the new window, so that what it holds
                    // from the previous segment is not measured against the new bounds.
                    decoder->Flush();
                    decoder->SetWindow(item.segment.start, item.segment.stop);
                }
                break;
            case DemuxItem::Type::Packet:
                ++run->packets;
                if (decoder != nullptr) {
                    decoder->Send(item.packet.View());
                    // One packet may give no output or several blocks, so `take` drains the
                    // decoder after each one.
                    take();
                }
                break;
            case DemuxItem::Type::End:
                run->ended = true;
                run->failed = item.failed;
                if (decoder != nullptr) {
                    // Decoders can hold output back until they are told that the input is over,
                    // hence one more drain. The errors are read last so that those from this drain
                    // count too.
                    decoder->SendEnd();
                    take();
                    run->errors = decoder->Errors();
                }
                return;
        }
    }
}

// If the decoder does not open, the stream is still consumed: its segments, packets and end are
// counted, while the size stays 0 and no pictures are listed.
void RunVideo(Demuxer& d, size_t index, StreamRun* run) {
    std::string error;
    auto decoder = VideoDecoder::Open(d.Streams()[index].format, &error, kDecoderThreads);
    std::vector<uint8_t> picture;
    if (decoder) {
        run->width = decoder->Width();
        run->height = decoder->Height();
        picture.resize(decoder->PictureBytes());
    }
    Consume(d, index, run, decoder.get(), [&] {
        PictureInfo info;
        while (decoder->Receive(picture.data(), decoder->Stride(), &info)) {
            // The one buffer is reused for every picture, so the number is read from it before the
            // next Receive. The three lists grow together: the same index means the same picture.
            run->numbers.push_back(
                qn::test::ReadFrameNumber(picture.data(), decoder->Stride(), 2, decoder->Width(), decoder->Height()));
            run->times.push_back(info.start);
            run->keyFrames.push_back(info.keyFrame);
        }
    });
}

void RunAudio(Demuxer& d, size_t index, StreamRun* run) {
    std::string error;
    auto decoder = AudioDecoder::Open(d.Streams()[index].format, &error, kDecoderThreads);
    if (decoder) {
        run->rate = decoder->SampleRate();
        run->channels = decoder->Channels();
    }
    std::vector<int16_t> pcm;
    Consume(d, index, run, decoder.get(), [&] {
        AudioBlockInfo info;
        while (decoder->Receive(&pcm, &info)) {
            // kNoTime marks that no block has come yet, so only the first block sets this.
            if (run->firstSample == kNoTime) {
                run->firstSample = info.start;
            }
            run->blockStarts.push_back(info.start);
            // Stored before the block is added: blocks of 1000 and 500 samples give 0 and 1000
            // here, and a total of 1500.
            run->samplesBefore.push_back(run->samples);
            run->samples += info.samples;
        }
    });
}

void RunOther(Demuxer& d, size_t index, StreamRun* run) {
    // The typed null only lets the template deduce its Decoder; with no decoder the empty callback
    // is never called.
    Consume(d, index, run, static_cast<VideoDecoder*>(nullptr), [] {});
}

}  // namespace

std::unique_ptr<Demuxer> OpenFile(const std::string& path, const DemuxerOptions& options) {
    int code = 0;
    std::shared_ptr<ByteSource> source = FileByteSource::Open(path, &code);
    if (!source) {
        return nullptr;
    }
    std::string error;
    return Demuxer::Open(source, options, &error);
}

std::unique_ptr<Demuxer> OpenFixture(qn::test::MediaFixture fixture, const DemuxerOptions& options) {
    return OpenFile(qn::test::MediaFixturePath(fixture), options);
}

std::vector<StreamRun> RunStreams(Demuxer& demuxer, const SeekRequest* seek) {
    const auto& streams = demuxer.Streams();
    // Sized once before the threads start: they hold pointers to its elements, so it must not grow
    // while they run.
    std::vector<StreamRun> runs(streams.size());
    if (seek != nullptr) {
        demuxer.Seek(*seek);
    }
    demuxer.Start();
    std::vector<std::thread> threads;
    for (size_t i = 0; i < streams.size(); ++i) {
        // Set before the check below, so a stream that is not enabled still reports its kind.
        runs[i].kind = streams[i].format.kind;
        if (!demuxer.Enabled(i)) {
            continue;
        }
        switch (streams[i].format.kind) {
            case StreamKind::Video:
                threads.emplace_back(RunVideo, std::ref(demuxer), i, &runs[i]);
                break;
            case StreamKind::Audio:
                threads.emplace_back(RunAudio, std::ref(demuxer), i, &runs[i]);
                break;
            case StreamKind::Subpicture:
                threads.emplace_back(RunOther, std::ref(demuxer), i, &runs[i]);
                break;
        }
    }
    for (std::thread& t : threads) {
        t.join();
    }
    return runs;
}

// The runs stand in the order of the streams, so the stream's index serves for both. The pointer
// leads into `runs` and is valid only as long as that vector.
const StreamRun* FirstRun(const Demuxer& demuxer, const std::vector<StreamRun>& runs, StreamKind kind) {
    const int i = demuxer.FirstOf(kind);
    return i < 0 ? nullptr : &runs[static_cast<size_t>(i)];
}

}  // namespace qn::av::test
