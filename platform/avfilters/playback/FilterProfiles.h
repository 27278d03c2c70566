// What each class id of the playback filters is: the demultiplexer and
// decoder profiles the factory table serves.
#pragma once

#include "platform/avfilters/playback/DecoderFilter.h"
#include "platform/avfilters/playback/Demultiplexer.h"

namespace qn::av::filters {

// Demultiplexers behind the file source.
extern const DemuxProfile kAviSplitter;
extern const DemuxProfile kMpeg1StreamSplitter;
extern const DemuxProfile kWaveParser;
extern const DemuxProfile kMainConceptStreamParser;
extern const DemuxProfile kMxfDemuxer;
extern const DemuxProfile kFlvSplitter;
extern const DemuxProfile kQuarnelMpegDemultiplexer;  // no sub-pictures
extern const DemuxProfile kQuarnelVobDemux;           // sub-pictures only
extern const DemuxProfile kElecardMpegDemultiplexer;  // sub-pictures by its setting
extern const DemuxProfile kMpegSplitter;              // sub-pictures by the MainConcept setting
// Demultiplexers that load their file.
extern const DemuxProfile kAsfReader;
extern const DemuxProfile kRealMediaSource;
extern const DemuxProfile kContainerSource;
// The demultiplexer of a pushed transport stream ("Demux").
extern const DemuxProfile kTsDemultiplexer;

// Video decoders.
extern const DecoderProfile kQuarnelMpegVideoDecoder;
extern const DecoderProfile kQuarnelMpegVideoDecoder422;
extern const DecoderProfile kDvVideoDecoder;
extern const DecoderProfile kCanopusDvDecoder;
extern const DecoderProfile kAviDecompressor;
extern const DecoderProfile kH264Decoder;
extern const DecoderProfile kRealVideoDecoder;
extern const DecoderProfile kYuvTransform;
extern const DecoderProfile kDmoWrapper;
// Audio decoders.
extern const DecoderProfile kAc3Filter;
extern const DecoderProfile kElecardAudioDecoder;
extern const DecoderProfile kCoreAacAudioDecoder;
extern const DecoderProfile kRealAudioDecoder;
extern const DecoderProfile kFfdsAudioDecoder;

}  // namespace qn::av::filters
