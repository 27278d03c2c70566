// The card object: one per card (index 0..15) and process. It builds and owns
// the card's components and attaches the process to the card across processes:
// the board-information mutex (one for every card of the model, in every
// process), the card's shared 4096-byte block with its open counts, the
// open-mode rules (at most one owner and one overlay client in the system, and
// an overlay client needs an owner), the board's initialisation by the first
// opener in the system and its shutdown by the last.
//
// Class tree: CBaseCard > CIoCard > CPlayCard > CVq8800playCard.
//
// The counts come from live holders (see LiveHolders.h): a process that dies
// without closing no longer counts, so the next owner can open. The block shows
// them to every process; it is rewritten at each open and close.
//
// An open either succeeds or leaves nothing behind: every step taken is undone
// when a later one fails.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sdk/api/CardComponents.h"
#include "sdk/api/LiveHolders.h"

class CNamedMutex;

// The layout of the card's shared block (little-endian 32-bit fields).
namespace card_block {
inline constexpr std::size_t kSize = 4096;
inline constexpr std::size_t kOpenCount = 0;     // opens of the card, all processes
inline constexpr std::size_t kOwnerCount = 40;   // opens in mode 0 or 1
inline constexpr std::size_t kClientCount = 44;  // opens in mode 0 or 2
}  // namespace card_block

class CBaseCard {
public:
    static constexpr uint32_t kNoHardwareFlag = 0x8000;
    static constexpr uint32_t kKeepRelaysFlag = 0x4000;
    static constexpr uint32_t kReservedGraphMode = 8192;
    // Processes that can hold one card at once.
    static constexpr uint32_t kMaxOpeners = 64;

    explicit CBaseCard(uint32_t cardIndex);
    virtual ~CBaseCard();
    CBaseCard(const CBaseCard&) = delete;
    CBaseCard& operator=(const CBaseCard&) = delete;

    virtual uint32_t Open(uint32_t graphMode, uint32_t openArgument, CVq8800playMainFunc* engine,
                          CVq8800playBoardSupport* board, CDmaManager* dmaManager);
    virtual uint32_t Close();
    virtual uint32_t CreateSharedBlock();
    virtual uint32_t MapSharedBlock();
    virtual uint32_t ReleaseOpenMode();
    virtual uint32_t RegisterOpenMode();
    virtual uint32_t CheckOpenMode();
    virtual uint32_t SetCardIndex(uint32_t index);

    uint32_t GetCardIndex() const { return cardIndex_; }
    uint32_t GetOpenMode() const { return openMode_; }
    bool IsOpened() const { return opened_; }
    bool IsNoHardware() const { return noHardware_; }
    bool IsFirstInSystem() const { return firstInSystem_; }
    uint32_t GetCardVersion() const { return cardVersion_; }
    uint32_t GetBoardVersion() const { return boardVersion_; }
    uint32_t GetFpgaVersion() const { return fpgaVersion_; }
    uint32_t GetDriverVersion() const { return driverVersion_; }
    const std::string& GetCardName() const { return cardName_; }
    std::string SharedBlockName() const;
    std::string BoardInfoMutexName() const;

protected:
    // The block's counts from the live holders (the base writes the open count).
    virtual void WriteCounts();
    // Whether this attachment holds the card's owner role (registered under
    // the board-information mutex); the engine is told before it opens.
    virtual bool HoldsOwnerRole() const { return false; }
    void WriteBlockWord(std::size_t offset, uint32_t value);
    uint32_t ReadBlockWord(std::size_t offset) const;
    // Gives back, in reverse order, what the attachment took so far. Runs with
    // the board-information mutex held. `lastInSystem` < 0: work it out here.
    uint32_t Detach(int lastInSystem);
    void ReleaseBoardInfoMutex();

    uint32_t cardIndex_;
    std::string cardName_;
    uint32_t openMode_ = 0;
    uint32_t openArgument_ = 0;
    bool noHardware_ = false;
    bool keepRelays_ = false;
    CVq8800playMainFunc* engine_ = nullptr;
    CVq8800playBoardSupport* board_ = nullptr;
    uint32_t cardVersion_ = 0;
    uint32_t boardVersion_ = 0;
    uint32_t fpgaVersion_ = 0;
    uint32_t driverVersion_ = 0;
    uint32_t cardKind_ = 0;
    uint32_t chipsetClass_ = 0;
    qn::os::Handle mapping_ = qn::os::kNullHandle;
    uint8_t* view_ = nullptr;
    CNamedMutex* boardInfoMutex_ = nullptr;
    bool firstInSystem_ = true;
    bool firstInProcess_ = true;
    bool lastInSystem_ = false;
    bool lastInProcess_ = false;
    uint32_t processOpenCount_ = 0;
    std::unique_ptr<CLiveHolders> openers_;
    // What this attachment has taken, for undoing it.
    bool deviceOpened_ = false;
    bool boardInitialised_ = false;
    bool roleRegistered_ = false;
    bool engineOpened_ = false;
    bool engineCloseFailed_ = false;
    bool opened_ = false;
};

class CIoCard : public CBaseCard {
public:
    using CBaseCard::CBaseCard;
};

class CPlayCard : public CIoCard {
public:
    explicit CPlayCard(uint32_t cardIndex);

    uint32_t ReleaseOpenMode() override;
    uint32_t RegisterOpenMode() override;
    uint32_t CheckOpenMode() override;

    uint32_t GetOwnerCount() const { return ownerCount_; }
    uint32_t GetOverlayClientCount() const { return overlayClientCount_; }

protected:
    void WriteCounts() override;
    bool HoldsOwnerRole() const override { return roleRegistered_ && OpensAsOwner(); }
    void MakeRoleHolders();
    // The roles of the open mode: owner in modes 0 and 1, overlay client in 0 and 2.
    bool OpensAsOwner() const { return openMode_ == 0 || openMode_ == 1; }
    bool OpensAsOverlayClient() const { return openMode_ == 0 || openMode_ == 2; }

    uint32_t ownerCount_ = 0;
    uint32_t overlayClientCount_ = 0;
    std::unique_ptr<CLiveHolders> owners_;
    std::unique_ptr<CLiveHolders> overlayClients_;
};

class CVq8800playCard : public CPlayCard {
public:
    explicit CVq8800playCard(uint32_t cardIndex);
    ~CVq8800playCard() override;

    // Builds the components and opens the card; 1 open, 0 refused or failed
    // (nothing is left taken and the components are deleted again).
    uint32_t Open(uint32_t openArgument);
    uint32_t Close() override;

    CVq8800playSdkApi* GetApi() const { return components_.api; }
    // The close has begun (true) or was given up (false): the engine's waits
    // for callers inside the exports end, or may wait again.
    void CancelCallerWaits(bool cancel);
    // The engine could not stop its threads at a close: this object and all it
    // holds must stay alive for the rest of the process.
    bool MustStayAlive() const { return engineCloseFailed_; }
    const CardComponents& GetComponents() const { return components_; }

private:
    bool Build();
    void DestroyComponents();

    CardComponents components_;
};
