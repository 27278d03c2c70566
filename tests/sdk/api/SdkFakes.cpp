// The mocks of SdkFakes.h: their constructors, destructors and the factory's
// creation of them, compiled once for every test that uses them.
#include "tests/sdk/api/SdkFakes.h"

namespace sdkfake {

// Connects the mocks to the journal and lets the factory hand them out. Each constructor includes
// its operation list again with QN_MOCK_OP redefined: the header used the list to declare the mock
// methods, here it gives each one a recording default action. The journal must outlive the mocks,
// because their destructors add a last entry to it.
MockBoard::MockBoard(Journal* journal, uint32_t cardIndex)
    : CVq8800playBoardSupport(cardIndex, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr),
      journal_(journal) {
#define QN_MOCK_OP(result, name, params) \
    ON_CALL(*this, name).WillByDefault(JournalAction<result>(journal, "board." #name));
#include "tests/sdk/api/BoardOperations.inc"
#undef QN_MOCK_OP
}

MockBoard::~MockBoard() { journal_->Note("delete board"); }

MockEngine::MockEngine(Journal* journal, uint32_t cardIndex, CVq8800playBoardSupport* board, CDmaManager* dma)
    : CVq8800playMainFunc(cardIndex, board, dma), journal_(journal) {
#define QN_MOCK_OP(result, name, params) \
    ON_CALL(*this, name).WillByDefault(JournalAction<result>(journal, "engine." #name));
#include "tests/sdk/api/EngineOperations.inc"
#undef QN_MOCK_OP
    // Set after the list on purpose: the latest ON_CALL wins, so the two lock operations are
    // recorded but still run the real engine code. The journal's configured result is ignored for
    // them.
    ON_CALL(*this, VideoPlayLock).WillByDefault([this] {
        journal_->Record("engine.VideoPlayLock");
        return CVq8800playMainFunc::VideoPlayLock();
    });
    ON_CALL(*this, VideoPlayUnlock).WillByDefault([this] {
        journal_->Record("engine.VideoPlayUnlock");
        return CVq8800playMainFunc::VideoPlayUnlock();
    });
}

MockEngine::~MockEngine() { journal_->Note("delete engine"); }

NiceBoard::NiceBoard(Journal* journal, uint32_t cardIndex) : ::testing::NiceMock<MockBoard>(journal, cardIndex) {}
NiceBoard::~NiceBoard() = default;

NiceEngine::NiceEngine(Journal* journal, uint32_t cardIndex, CVq8800playBoardSupport* board, CDmaManager* dma)
    : ::testing::NiceMock<MockEngine>(journal, cardIndex, board, dma) {}
NiceEngine::~NiceEngine() = default;

CVq8800playBoardSupport* MockFactory::CreateBoardSupport(uint32_t cardIndex, const CardComponents&) {
    // Fails before anything is noted, so a component refused through failAt leaves no "create"
    // entry.
    if (Fails("board")) return nullptr;
    journal_->Note("create board");
    // The member is only a second pointer for tests to set expectations on; DestroyComponents
    // resets it when this board is torn down.
    board = new NiceBoard(journal_, cardIndex);
    return board;
}

CVq8800playMainFunc* MockFactory::CreateEngine(uint32_t cardIndex, CVq8800playBoardSupport* boardSupport,
                                               CDmaManager* dma) {
    if (Fails("engine")) return nullptr;
    journal_->Note("create engine");
    // Gets the board and DMA manager it was called with, since the real base class constructor
    // takes both.
    engine = new NiceEngine(journal_, cardIndex, boardSupport, dma);
    return engine;
}

}  // namespace sdkfake
