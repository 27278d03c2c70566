/*
 * Opens and closes a card that several processes may share. Open builds the components, then under
 * a system-wide mutex maps a shared block, decides whether this process is the first in the
 * system, brings the hardware up and joins the lists of live holders; the engine is opened after
 * the mutex is released. Close runs the other way, engine first, then the attachment, then the
 * components. The base class drives the sequence and the play card hooks into it with its owner
 * and overlay client roles. If the engine will not stop, what it may still use is kept alive.
 */
#include "sdk/api/Card.h"

#include <cstdio>
#include <cstring>

#include "sdk/base/GlobalVars.h"
#include "sdk/base/LogWriter.h"
#include "sdk/api/SdkApi.h"
#include "sdk/engine/Vq8800playMainFunc.h"
#include "sdk/hardware/AudioCodec.h"
#include "sdk/hardware/BoardSupport.h"
#include "sdk/hardware/DmaManager.h"
#include "sdk/hardware/Fpga.h"
#include "sdk/hardware/FpgaConfig.h"
#include "sdk/hardware/IicMaster.h"
#include "sdk/hardware/NvRam.h"
#include "sdk/hardware/PciBridge.h"
#include "sdk/hardware/VideoChips.h"

namespace {

const char kCardName[] = "QuarnelVq8800play";

// The pattern is used as a format string and must hold one integer conversion and no other percent
// sign, which covers the card name in it too. For card 0 the pattern "CardOpener%d_" ends in
// "CardOpener0_". Results are cut at 255 characters.
std::string Format(const std::string& pattern, uint32_t index) {
    char buf[256];
    std::snprintf(buf, sizeof buf, pattern.c_str(), static_cast<unsigned>(index));
    return buf;
}

}  // namespace

// ======================================================================== CBaseCard

CBaseCard::CBaseCard(uint32_t cardIndex) : cardIndex_(cardIndex) {}

CBaseCard::~CBaseCard() {
    // After a complete Detach the view and the mapping are already null and nothing is left to do
    // here. The view goes before the section it shows.
    ReleaseBoardInfoMutex();
    if (view_ != nullptr) qn::os::UnmapView(view_);
    if (mapping_ != qn::os::kNullHandle) qn::os::CloseHandle(mapping_);
}

// The shared names and the components take the index when they are made, so a change after that
// does not reach them.
uint32_t CBaseCard::SetCardIndex(uint32_t index) {
    cardIndex_ = index;
    return 1;
}

std::string CBaseCard::SharedBlockName() const { return Format(cardName_ + "CardFileMappingObject%d", cardIndex_); }

// The name carries no card index, so opening and closing are serialised across all cards of this
// name in the system, not just for one card.
std::string CBaseCard::BoardInfoMutexName() const { return cardName_ + "CardBoardInfMutex"; }

// Without a mapped view the write is dropped, which lets WriteCounts run during a partial Detach.
// The offset is not checked and must leave four bytes within the block.
void CBaseCard::WriteBlockWord(std::size_t offset, uint32_t value) {
    if (view_ != nullptr) std::memcpy(view_ + offset, &value, sizeof value);
}

uint32_t CBaseCard::ReadBlockWord(std::size_t offset) const {
    uint32_t value = 0;
    if (view_ != nullptr) std::memcpy(&value, view_ + offset, sizeof value);
    return value;
}

void CBaseCard::WriteCounts() { WriteBlockWord(card_block::kOpenCount, openers_ != nullptr ? openers_->Count() : 0); }

// Does nothing when no mutex is held, so failure paths can call it freely. The lock is given up
// before the object goes.
void CBaseCard::ReleaseBoardInfoMutex() {
    if (boardInfoMutex_ == nullptr) return;
    boardInfoMutex_->Unlock();
    delete boardInfoMutex_;
    boardInfoMutex_ = nullptr;
}

// The base class has no roles and admits every open; derived cards override these three.
uint32_t CBaseCard::ReleaseOpenMode() { return 1; }
uint32_t CBaseCard::RegisterOpenMode() { return 1; }
uint32_t CBaseCard::CheckOpenMode() { return 1; }

uint32_t CBaseCard::CreateSharedBlock() {
    bool existed = false;
    const qn::os::Handle h = qn::os::CreateSection(SharedBlockName().c_str(), card_block::kSize, &existed);
    if (h == qn::os::kNullHandle) return 0;
    // The section lives while any live process holds it; the handle is kept for
    // this process's whole attachment, so the view below is of the same object.
    mapping_ = h;
    // Whether the section already existed decides who is first, and with it who clears the block
    // and initialises the board. The caller holds the board info mutex, so two processes cannot
    // both see themselves as first.
    firstInSystem_ = !existed;
    return 1;
}

// Stops at the first failure and cleans nothing up: Open then calls Detach, which works from the
// members set so far.
uint32_t CBaseCard::MapSharedBlock() {
    void* view = qn::os::MapView(mapping_);
    if (view == nullptr) return 0;
    view_ = static_cast<uint8_t*>(view);
    // Later openers must not clear the block, since it holds the counts of processes already
    // attached.
    if (firstInSystem_) std::memset(view_, 0, card_block::kSize);

    openers_ = std::make_unique<CLiveHolders>(Format(cardName_ + "CardOpener%d_", cardIndex_), kMaxOpeners);
    // Asked before any hardware call, so a refused open does not disturb a card in use.
    if (!CheckOpenMode()) return 0;

    // Only the first opener in the system reloads the FPGA: a later process
    // would restart the configuration of a card that another process plays
    // through. Never without hardware, and not for a bare overlay-client open.
    if (firstInSystem_ && !noHardware_ && openArgument_ != 2) board_->ReloadFpgaFromConfigDevice();

    if (!board_->OpenDevice(firstInSystem_ ? 1 : 0)) return 0;
    // Set directly after the device opens, so that a failure in any later step still makes Detach
    // close it.
    deviceOpened_ = true;
    cardKind_ = board_->GetCardKind();
    if (!board_->MapBars()) return 0;
    if (!board_->GetChipsetClass(&chipsetClass_)) return 0;
    // The versions are read into locals and stored together, so a failure halfway leaves the old
    // members as they were.
    uint32_t cardVersion = 0, boardVersion = 0, fpgaVersion = 0, driverVersion = 0;
    if (!board_->GetCardVersion(&cardVersion)) {
        GetLogWriter().WriteLine(L"getcard version err");
        return 0;
    }
    if (!board_->GetBoardVersion(&boardVersion)) {
        GetLogWriter().WriteLine(L"getboard version err");
        return 0;
    }
    if (!board_->GetFPGAVersion(&fpgaVersion)) {
        GetLogWriter().WriteLine(L"getfpga version err");
        return 0;
    }
    if (!board_->GetDriverVersion(&driverVersion)) {
        GetLogWriter().WriteLine(L"getdriver version err");
        return 0;
    }
    cardVersion_ = cardVersion;
    boardVersion_ = boardVersion;
    fpgaVersion_ = fpgaVersion;
    driverVersion_ = driverVersion;
    return 1;
}

// Undoes whatever part of an open was reached. `lastInSystem` is 1 or 0 when the caller knows the
// answer and negative when it is to be worked out here. Failed steps turn the result to 0, but the
// remaining steps still run.
uint32_t CBaseCard::Detach(int lastInSystem) {
    uint32_t ok = 1;
    if (roleRegistered_) {
        if (!ReleaseOpenMode()) ok = 0;
        roleRegistered_ = false;
    }
    if (openers_ != nullptr) {
        // Worked out while this process is still in the list, then it leaves.
        if (lastInSystem < 0) lastInSystem = openers_->CountOthers() == 0 ? 1 : 0;
        openers_->Leave();
    }
    // With no opener list the open failed before the device was touched, so taking this process as
    // the last closes nothing by mistake.
    if (lastInSystem < 0) lastInSystem = 1;
    // Must come after leaving and before the unmapping, so that the block shows the others the
    // counts without this process.
    WriteCounts();
    if (view_ != nullptr && !qn::os::UnmapView(view_)) ok = 0;
    view_ = nullptr;
    if (mapping_ != qn::os::kNullHandle && !qn::os::CloseHandle(mapping_)) ok = 0;
    mapping_ = qn::os::kNullHandle;
    openers_.reset();
    // The board was initialised in this system unless this process was its first
    // opener and did not get that far.
    const bool boardUp = boardInitialised_ || !firstInSystem_;
    // If the first opener fails before Init succeeds, boardUp is false and the board's Close is
    // skipped, while the device opened by then is still closed below.
    if (lastInSystem && deviceOpened_ && boardUp && !board_->Close()) ok = 0;
    if (deviceOpened_ && !board_->CloseDevice(lastInSystem ? 1 : 0)) ok = 0;
    deviceOpened_ = false;
    boardInitialised_ = false;
    lastInSystem_ = lastInSystem != 0;
    // Back to the state of a card never opened, so the same object can be opened again.
    firstInSystem_ = true;
    firstInProcess_ = true;
    processOpenCount_ = 0;
    return ok;
}

// The first half, up to RegisterOpenMode, runs under the board info mutex and fails through
// `fail`; the second runs without it and fails through `failOpened`, which must take it again.
// Engine and board have to be valid, as both are used before the mutex is taken.
uint32_t CBaseCard::Open(uint32_t graphMode, uint32_t openArgument, CVq8800playMainFunc* engine,
                         CVq8800playBoardSupport* board, CDmaManager*) {
    engine_ = engine;
    board_ = board;
    openArgument_ = openArgument;
    if (openArgument & kNoHardwareFlag) {
        noHardware_ = true;
        board_->SetNoHardwareMode();
        engine_->EnableSimulationMode();
    }
    if (openArgument & kKeepRelaysFlag) {
        keepRelays_ = true;
        board_->SetKeepRelays(1);
    }
    // The low byte alone is the mode; the option flags are tested on the whole argument.
    openMode_ = openArgument & 0xFF;
    GetLogWriter().SetWriteFlag(1);
    board_->SetOpenMode(openMode_);
    engine_->SetOpenMode(openMode_);
    engine_->SetGraphOptions(graphMode);
    board_->SetName(qn::os::Utf8ToWide(cardName_));

    boardInfoMutex_ = new CNamedMutex(BoardInfoMutexName());
    if (!boardInfoMutex_->IsValid()) {
        delete boardInfoMutex_;
        boardInfoMutex_ = nullptr;
        return 0;
    }
    // Held from here until the role is registered, so that no other process can pass the role
    // check between this one's check and its joining.
    boardInfoMutex_->Lock();  // abandoned by a dead holder counts as taken

    firstInProcess_ = processOpenCount_ == 0;
    if (!firstInProcess_) {
        // One open per card and process (the card table refuses a second one).
        ReleaseBoardInfoMutex();
        return 0;
    }
    processOpenCount_ = 1;
    // Detach(-1) finds out by itself whether other processes remain, as the failure may come
    // before or after this one joined.
    auto fail = [&]() -> uint32_t {
        Detach(-1);
        ReleaseBoardInfoMutex();
        return 0;
    };
    if (!CreateSharedBlock() || !MapSharedBlock()) return fail();
    // Joined only once the device is open and its versions are read, so other processes do not
    // count an opener that was refused.
    if (!openers_->Join()) return fail();
    WriteCounts();
    if (firstInSystem_) {
        if (!board_->Init()) return fail();
        boardInitialised_ = true;
        // The persist setting is switched off while the stored settings are applied and put back
        // before the result is tested, so a failure restores it as well.
        const uint32_t persist = board_->GetPersistSettings();
        board_->SetPersistSettings(0);
        const uint32_t applied = board_->ApplyStoredSettings();
        board_->SetPersistSettings(persist);
        if (!applied) return fail();
    }
    if (!RegisterOpenMode()) return fail();
    // Tells Detach that there is a role to release. It stays false when RegisterOpenMode fails,
    // which gives back a role it took itself.
    roleRegistered_ = true;
    WriteCounts();
    ReleaseBoardInfoMutex();

    engine_->SetCardKind(cardKind_);
    engine_->SetChipsetClass(chipsetClass_);
    // An admitted owner takes over an overlay section that an earlier owner's
    // client still holds, instead of taking it for a live owner.
    engine_->SetOwnerAdmitted(HoldsOwnerRole() ? 1 : 0);
    auto failOpened = [&]() -> uint32_t {
        boardInfoMutex_ = new CNamedMutex(BoardInfoMutexName());
        boardInfoMutex_->Lock();
        // Counted anew, because other processes may have come or gone since the mutex was
        // released.
        const int last = openers_->CountOthers() == 0 ? 1 : 0;
        if (engineOpened_ && !engine_->Close(last, 1)) {
            // Its threads may still run: keep everything it reaches alive.
            engineCloseFailed_ = true;
            ReleaseBoardInfoMutex();
            return 0;
        }
        engineOpened_ = false;
        Detach(last);
        ReleaseBoardInfoMutex();
        return 0;
    };
    // A failed engine open may have built part of its state: its close releases
    // what exists.
    engineOpened_ = true;
    if (!engine_->Open(firstInSystem_ ? 1 : 0, firstInProcess_ ? 1 : 0)) return failOpened();
    if (!keepRelays_) {
        // Sets mode 1 on the video relays of channels 0 to 3, then on the audio relays. One
        // failure undoes the whole open; with the keep-relays flag none is touched.
        for (uint32_t channel = 0; channel < 4; ++channel) {
            if (!board_->SetVideoRelayMode(channel, 1)) return failOpened();
        }
        for (uint32_t channel = 0; channel < 4; ++channel) {
            if (!board_->SetAudioRelayMode(channel, 1)) return failOpened();
        }
    }
    // Reads the sync setting and writes the same value again. Neither result is checked, so
    // trouble here does not fail the open.
    uint32_t sync = 0;
    board_->GetInnerOrExtraSync(&sync);
    board_->SetInnerOrExtraSync(sync);
    opened_ = true;
    return 1;
}

// Returns 0 for a card that is not open. The mutex is held throughout, so no process can join
// between the decision that this one is the last and the shutdown based on it.
uint32_t CBaseCard::Close() {
    if (!opened_) return 0;
    boardInfoMutex_ = new CNamedMutex(BoardInfoMutexName());
    boardInfoMutex_->Lock();
    // Lowered first, because the two flags below are derived from it: one open card goes from 1 to
    // 0 and is then the last in the process.
    processOpenCount_ -= 1;
    lastInProcess_ = processOpenCount_ == 0;
    lastInSystem_ = lastInProcess_ && openers_->CountOthers() == 0;
    // Field events the program still has registered go with the card: their
    // handles are closed, so a later close of one by the program fails cleanly.
    if (lastInProcess_) engine_->ReleaseRegisteredFieldEvents();
    if (!engine_->Close(lastInSystem_ ? 1 : 0, lastInProcess_ ? 1 : 0)) {
        engineCloseFailed_ = true;
        // The engine still uses the card, so the count goes back up and opened_ stays set; nothing
        // below the engine has been released yet.
        processOpenCount_ += 1;
        ReleaseBoardInfoMutex();
        return 0;
    }
    engineOpened_ = false;
    uint32_t ok = 1;
    // A failing Detach makes the result 0, yet the card counts as closed from here on.
    // CVq8800playCard::Close then leaves the components in place for the next Open or the
    // destructor.
    if (lastInProcess_) ok = Detach(lastInSystem_ ? 1 : 0);
    opened_ = false;
    ReleaseBoardInfoMutex();
    return ok;
}

// ======================================================================== CPlayCard

CPlayCard::CPlayCard(uint32_t cardIndex) : CIoCard(cardIndex) {}

// Creates what does not exist yet, so each hook can call it first without caring about order. Each
// list has room for one holder, which limits a card to one owner and one overlay client. The names
// need cardName_, which Build sets.
void CPlayCard::MakeRoleHolders() {
    if (owners_ == nullptr) owners_ = std::make_unique<CLiveHolders>(Format(cardName_ + "CardOwner%d_", cardIndex_), 1);
    if (overlayClients_ == nullptr) {
        overlayClients_ = std::make_unique<CLiveHolders>(Format(cardName_ + "CardClient%d_", cardIndex_), 1);
    }
}

// Adds the two role counts to the opener count. They come from the live lists, so what a process
// that died left in the block is overwritten.
void CPlayCard::WriteCounts() {
    CBaseCard::WriteCounts();
    MakeRoleHolders();
    WriteBlockWord(card_block::kOwnerCount, owners_->Count());
    WriteBlockWord(card_block::kClientCount, overlayClients_->Count());
}

uint32_t CPlayCard::CheckOpenMode() {
    if (!CIoCard::CheckOpenMode()) return 0;
    MakeRoleHolders();
    // The live holders, not what a dead process left in the block.
    ownerCount_ = owners_->Count();
    overlayClientCount_ = overlayClients_->Count();
    // A mode that takes both roles has to find both free.
    if (OpensAsOwner() && ownerCount_ != 0) return 0;
    if (OpensAsOverlayClient() && overlayClientCount_ != 0) return 0;
    // Mode 2 needs an owner that is already there, so with an owner count of 0 it is refused.
    if (openMode_ == 2 && ownerCount_ == 0) return 0;
    return 1;
}

// Takes all the roles the mode asks for or none: if the overlay client's place cannot be had, the
// owner's is given back.
uint32_t CPlayCard::RegisterOpenMode() {
    MakeRoleHolders();
    if (OpensAsOwner() && !owners_->Join()) return 0;
    if (OpensAsOverlayClient() && !overlayClients_->Join()) {
        owners_->Leave();
        return 0;
    }
    return 1;
}

// Gives up the places but keeps the list objects, because Detach calls WriteCounts afterwards and
// reads them.
uint32_t CPlayCard::ReleaseOpenMode() {
    if (owners_ != nullptr) owners_->Leave();
    if (overlayClients_ != nullptr) overlayClients_->Leave();
    return 1;
}

// ======================================================================== CVq8800playCard

CVq8800playCard::CVq8800playCard(uint32_t cardIndex) : CPlayCard(cardIndex) {}

CVq8800playCard::~CVq8800playCard() {
    if (engineCloseFailed_) {
        // The engine could not stop its threads: they may still use the engine,
        // the board support and the components below it, so none is deleted.
        // Nor is the card's attachment given up: its roles and counts stay
        // taken while the engine may still play through the card.
        GetLogWriter().WriteLine(L"card close: engine still running, components kept");
        (void)owners_.release();
        (void)overlayClients_.release();
        (void)openers_.release();
        // The base destructor runs after this one and would unmap the view and close the section;
        // with both cleared it leaves them alone.
        view_ = nullptr;
        mapping_ = qn::os::kNullHandle;
        return;
    }
    if (opened_) {
        // Closed by its owner only through Close; this is the last chance.
        Close();
        if (engineCloseFailed_) return;
    }
    // Reached with components still present when the card was built but is not open, for example
    // after a Close whose Detach failed.
    DestroyComponents();
}

// The order follows the dependencies, since each part is handed parts made before it: the bridge
// serves the FPGA, that the IIC master, and that the NVRAM and the video chips. On a failure it
// returns at once and leaves the parts made so far in components_ for Open to destroy.
bool CVq8800playCard::Build() {
    CCardComponentFactory& f = GetCardComponentFactory();
    CardComponents& c = components_;
    cardName_ = kCardName;
    if ((c.globals = f.CreateGlobalVars(cardIndex_)) == nullptr) return false;
    c.globals->SetName(cardName_);
    c.globals->CreateMutexes();
    if ((c.bridge = f.CreatePciBridge()) == nullptr) return false;
    if ((c.fpga = f.CreateFpga(c.bridge, c.globals)) == nullptr) return false;
    if ((c.iic = f.CreateIicMaster(c.fpga, c.globals)) == nullptr) return false;
    if ((c.nvram = f.CreateNvRam(c.iic)) == nullptr) return false;
    if ((c.fpgaConfig = f.CreateFpgaConfig(cardIndex_, c.bridge)) == nullptr) return false;
    if ((c.audioCodec = f.CreateAudioCodec(c.fpga)) == nullptr) return false;
    if ((c.videoDecoder = f.CreateVideoDecoder(c.iic)) == nullptr) return false;
    if ((c.videoEncoder = f.CreateVideoEncoder(c.iic)) == nullptr) return false;
    if ((c.dmaManager = f.CreateDmaManager(c.bridge)) == nullptr) return false;
    if ((c.board = f.CreateBoardSupport(cardIndex_, c)) == nullptr) return false;
    if ((c.engine = f.CreateEngine(cardIndex_, c.board, c.dmaManager)) == nullptr) return false;
    c.engine->SetCardName(qn::os::Utf8ToWide(cardName_));
    // Made last, so a non-null api means the whole set is complete; Open tests just this one.
    if ((c.api = f.CreateSdkApi(c.engine, c.board)) == nullptr) return false;
    return true;
}

void CVq8800playCard::DestroyComponents() {
    // The mutexes are released while the object that holds them still exists.
    if (components_.globals != nullptr) components_.globals->ReleaseMutexes();
    GetCardComponentFactory().DestroyComponents(components_);
}

// Refuses a card that is already open or whose engine could not be stopped. Components left from
// an earlier Close are used again, otherwise they are built first.
uint32_t CVq8800playCard::Open(uint32_t openArgument) {
    if (opened_ || engineCloseFailed_) return 0;
    if (components_.api == nullptr) {
        if (!Build()) {
            DestroyComponents();
            return 0;
        }
    }
    const uint32_t result = CBaseCard::Open(kReservedGraphMode, openArgument, components_.engine, components_.board,
                                            components_.dmaManager);
    // If the engine did not stop after the failed open, its threads may still reach the
    // components, so they stay.
    if (!result && !engineCloseFailed_) DestroyComponents();
    return result;
}

// Has no effect while no engine exists, that is before the first Open and after a full Close.
void CVq8800playCard::CancelCallerWaits(bool cancel) {
    if (components_.engine != nullptr) components_.engine->CancelCallerWaits(cancel);
}

uint32_t CVq8800playCard::Close() {
    if (!CBaseCard::Close()) return 0;
    // Only after a full success: with the engine still running, destroying the components would
    // pull them from under its threads.
    DestroyComponents();
    return 1;
}
