/*
 * Carries one recording from opening through samples to its trailer. Both open calls close the
 * previous recording, create a writer and hand it to Opened, which installs it with fresh state
 * under the lock. Samples and ends of stream then use it under that same lock until the last input
 * ends or Close is called. The complete_ flag keeps the trailer from being written twice, and ok_
 * remembers a failure until the session is closed.
 */
#include "platform/avfilters/recording/WriterSession.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/avfilters/recording/FileSinkName.h"

namespace qn::rec {

namespace {

av::MediaTime SampleStart(IMediaSample* sample) {
    REFERENCE_TIME start = 0;
    REFERENCE_TIME end = 0;
    // A sample with a start but no stop time still reports success, so its start is used.
    return SUCCEEDED(sample->GetTime(&start, &end)) ? start : av::kNoTime;
}

}  // namespace

HRESULT WriterSession::Opened(std::unique_ptr<av::MediaWriter> writer, int code, const std::optional<VideoInput>& video,
                              const std::optional<AudioInput>& audio) {
    if (!writer) {
        // An invalid-argument code is reported as a refused type, and a missing writer without a
        // code still becomes a failure.
        return code == 0 ? E_FAIL : code == EINVAL ? VFW_E_TYPE_NOT_ACCEPTED : ResultFromErrno(code);
    }
    std::lock_guard<std::mutex> hold(lock_);
    writer_ = std::move(writer);
    // An unconnected input leaves zero sizes behind; for audio, Write then refuses any data
    // because frameBytes is 0.
    video_ = video.value_or(VideoInput{});
    audio_ = audio.value_or(AudioInput{});
    complete_ = false;
    ok_ = true;
    return S_OK;
}

HRESULT WriterSession::OpenFile(const av::WriterSettings& settings, const std::optional<VideoInput>& video,
                                const std::optional<AudioInput>& audio, const std::string& path) {
    // Runs before the path check, so even a call with an empty path ends the previous recording.
    Close();
    if (path.empty()) {
        return kNoFileName;
    }
    std::string error;
    int code = 0;
    auto writer = av::MediaWriter::CreateFile(settings, video ? &video->format : nullptr,
                                              audio ? &audio->format : nullptr, path, &error, &code);
    return Opened(std::move(writer), code, video, audio);
}

HRESULT WriterSession::OpenSink(const av::WriterSettings& settings, const std::optional<VideoInput>& video,
                                const std::optional<AudioInput>& audio, av::ByteSink* sink) {
    Close();
    std::string error;
    auto writer = av::MediaWriter::Create(settings, video ? &video->format : nullptr, audio ? &audio->format : nullptr,
                                          sink, &error);
    // This creation call hands back no errno value, so a general I/O error represents its failure.
    const int code = writer ? 0 : EIO;
    return Opened(std::move(writer), code, video, audio);
}

HRESULT WriterSession::Write(IMediaSample* sample, bool video) {
    BYTE* data = nullptr;
    if (sample == nullptr || FAILED(sample->GetPointer(&data))) {
        return E_POINTER;
    }
    std::lock_guard<std::mutex> hold(lock_);
    if (!writer_ || complete_) {
        return VFW_E_WRONG_STATE;
    }
    const LONG length = sample->GetActualDataLength();
    bool written = false;
    if (video) {
        // A picture shorter than its size would be read past its end.
        if (length < 0 || static_cast<std::size_t>(length) < video_.imageBytes) {
            return E_INVALIDARG;
        }
        written = writer_->WriteVideo(data, video_.stride, SampleStart(sample));
    } else {
        if (length <= 0) {
            return S_OK;
        }
        // The zero test comes first to keep the remainder from dividing by zero. With 16-bit
        // stereo a frame is 4 bytes: 4096 bytes pass, 4098 are refused.
        if (audio_.frameBytes == 0 || static_cast<std::size_t>(length) % audio_.frameBytes != 0) {
            return E_INVALIDARG;
        }
        written = writer_->WriteAudio(data, static_cast<std::size_t>(length), SampleStart(sample));
    }
    if (!written) {
        ok_ = false;
        const int code = writer_->WriteErrno();
        return code != 0 ? ResultFromErrno(code) : E_FAIL;
    }
    return S_OK;
}

std::string WriterSession::WriteFailure() {
    std::lock_guard<std::mutex> hold(lock_);
    // The code lives in the writer, so the text has to be fetched before Close releases it.
    const int code = writer_ ? writer_->WriteErrno() : 0;
    return code != 0 ? std::strerror(code) : std::string();
}

// Call with the lock held and a writer present; `all` says whether the last input has ended.
WriterSession::End WriterSession::Ended(bool all) {
    if (!all) {
        return End::Waiting;
    }
    complete_ = true;
    // Finish stands first so that it runs even after an earlier write failed.
    ok_ = writer_->Finish() && ok_;
    return ok_ ? End::Completed : End::Failed;
}

WriterSession::End WriterSession::EndVideo() {
    std::lock_guard<std::mutex> hold(lock_);
    if (!writer_ || complete_) {
        return End::Closed;
    }
    return Ended(writer_->EndVideo());
}

WriterSession::End WriterSession::EndAudio() {
    std::lock_guard<std::mutex> hold(lock_);
    if (!writer_ || complete_) {
        return End::Closed;
    }
    return Ended(writer_->EndAudio());
}

bool WriterSession::Close() {
    std::unique_ptr<av::MediaWriter> writer;
    bool ok = true;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (writer_ && !complete_) {
            ok_ = writer_->Finish() && ok_;
        }
        ok = ok_;
        // Moved to a local declared outside the locked block, so the writer is destroyed after the
        // lock is released.
        writer = std::move(writer_);
        complete_ = false;
        ok_ = true;
    }
    return ok;
}

// Stays true after the recording completes, until Close lets the writer go.
bool WriterSession::IsOpen() {
    std::lock_guard<std::mutex> hold(lock_);
    return writer_ != nullptr;
}

}  // namespace qn::rec
