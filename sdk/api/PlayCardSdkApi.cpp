// The play card's API layer: construction and the serial-number read, which
// this layer takes under the general section. Its other operations are in the
// PlayCard*.cpp files, one per export family.
#include "sdk/api/SdkApi.h"

#include "sdk/hardware/BoardSupport.h"

CPlayCardSdkApi::CPlayCardSdkApi(CVq8800playMainFunc* engine, CVq8800playBoardSupport* board)
    : CIoCardSdkApi(engine, board), playEngine_(engine), playBoard_(board) {}

uint32_t CPlayCardSdkApi::GetSerialNumber(uint32_t* serial) {
    qn::os::ScopedLock lock(generalSection_);
    return playBoard_->GetSerialNumber(serial);
}
