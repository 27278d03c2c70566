// The class factory entries of the recording writers (AVI multiplexer, file
// writer, the two MPEG encoders, ASF writer), for the table of the module
// that serves them by class id:
//
//   const qn::com::FactoryEntry kFactories[] = {..., QN_RECORDING_FACTORY_ENTRIES};
//
// The entries are constant data, so a table in another file may copy them.
#pragma once

#include "platform/com/ClassFactory.h"

namespace qn::rec {

extern const com::FactoryEntry kAviMuxFactory;
extern const com::FactoryEntry kFileWriterFactory;
extern const com::FactoryEntry kMpegEncoderFactory;      // below 720 lines
extern const com::FactoryEntry kHighMpegEncoderFactory;  // 720 lines and more
extern const com::FactoryEntry kAsfWriterFactory;

}  // namespace qn::rec

#define QN_RECORDING_FACTORY_ENTRIES                                                    \
    qn::rec::kAviMuxFactory, qn::rec::kFileWriterFactory, qn::rec::kMpegEncoderFactory, \
        qn::rec::kHighMpegEncoderFactory, qn::rec::kAsfWriterFactory
