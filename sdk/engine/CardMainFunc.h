// The base level of the play engine's class family: the card's identity as
// the card object sets it, the base open and close, the overlay buffer access,
// the board forwards and the field events (which work in every open mode).
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/os/Os.h"
#include "sdk/api/Vq8800play.h"

class CBoardSupport;
class CVq8800playBoardSupport;

class CCardMainFunc {
public:
    // The steps of an open that a test can make fail (InjectedFailure).
    enum class OpenStep : uint32_t {
        Section,       // creating or opening the overlay section
        View,          // mapping it
        PoolFrame,     // one frame allocation; index: the pair (FramePairIndex)
        ExitEvent,     // the worker threads' exit event
        OwnerEvent,    // index 0: the first (request) event, 1: the second (answer)
        Thread,        // index: the worker thread (WorkerThreadIndex)
        CaptureStart,  // index 0: audio capture, 1: video capture
    };

    CCardMainFunc(uint32_t cardIndex, CVq8800playBoardSupport* board);
    virtual ~CCardMainFunc();
    CCardMainFunc(const CCardMainFunc&) = delete;
    CCardMainFunc& operator=(const CCardMainFunc&) = delete;

    // ---- set by the card object before Open
    void SetCardName(const std::wstring& name) { m_strCardName = name; }
    const std::wstring& GetCardName() const { return m_strCardName; }
    // The low byte of the open argument: 0 both, 1 owner, 2 overlay client.
    void SetOpenMode(uint32_t mode) { m_nOpenMode = mode & 0xFF; }
    uint32_t GetOpenMode() const { return m_nOpenMode; }
    // Open modes 0 and 1 hold the owner's role (pools, worker threads, previews).
    bool OpensAsOwner() const { return m_nOpenMode == 0 || m_nOpenMode == 1; }
    // Handed on to the media graph manager (the card passes 8192).
    void SetGraphOptions(uint32_t options) { m_nGraphOptions = options; }
    uint32_t GetGraphOptions() const { return m_nGraphOptions; }
    // The kind code the bridge reported for the opened device, and the host chipset class.
    void SetCardKind(uint32_t kind) { m_nCardKind = kind; }
    uint32_t GetCardKind() const { return m_nCardKind; }
    void SetChipsetClass(uint32_t chipsetClass) { m_nChipsetClass = chipsetClass; }
    uint32_t GetChipsetClass() const { return m_nChipsetClass; }
    bool IsSimulation() const { return m_bSimulation != 0; }
    uint32_t GetCardNumber() const { return m_nCardNumber; }

    // ---- lifecycle (first in system: this open created the card's shared
    // block; first in process: the process's first open of the card)
    //
    // The base open (first in process only) takes the board's overlay memory as
    // the overlay buffer, clears the card's frame memory when the open is also
    // the first in the system (its failure fails the open) and allocates the
    // field-event table. The base close (last in process only) ends the
    // field-event thread, frees the table and forgets the overlay buffer.
    virtual uint32_t Open(uint32_t firstInSystem, uint32_t firstInProcess);
    virtual uint32_t Close(uint32_t lastInSystem, uint32_t lastInProcess);
    // Sets the no-hardware flag; returns 1.
    virtual uint32_t EnableSimulationMode();

    // ---- overlay buffer access: 32-bit BGRA pixels, 720 a line, 576 lines
    //
    // Each returns 1, or 0 when refused (no buffer, a null pointer, a start or
    // span outside the buffer, a frame index other than 0) without touching the
    // buffer. Columns and frames cover 488 rows when the board runs 30000/1001
    // frames a second.
    virtual uint32_t CgGetBufferAddress(void** address);
    virtual uint32_t CgGetPixel(uint32_t x, uint32_t y, uint32_t* value);
    virtual uint32_t CgSetPixel(uint32_t x, uint32_t y, uint32_t value);
    virtual uint32_t CgGetLine(uint32_t line, uint32_t* pixels);
    virtual uint32_t CgSetLine(uint32_t line, const uint32_t* pixels);
    virtual uint32_t CgGetLineSegment(uint32_t x, uint32_t line, uint32_t count, uint32_t* pixels);
    virtual uint32_t CgSetLineSegment(uint32_t x, uint32_t line, uint32_t count, const uint32_t* pixels);
    virtual uint32_t CgGetColumn(uint32_t x, uint32_t* pixels);
    virtual uint32_t CgSetColumn(uint32_t x, const uint32_t* pixels);
    virtual uint32_t CgGetColumnSegment(uint32_t x, uint32_t line, uint32_t count, uint32_t* pixels);
    virtual uint32_t CgSetColumnSegment(uint32_t x, uint32_t line, uint32_t count, const uint32_t* pixels);
    virtual uint32_t CgGetFrame(uint32_t* pixels, uint32_t frame);
    virtual uint32_t CgSetFrame(const uint32_t* pixels, uint32_t frame);
    virtual uint32_t ClearFrameMemory();
    virtual uint32_t CgGetRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t* pixels);
    virtual uint32_t CgSetRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height, const uint32_t* pixels);

    // ---- board forwards and a frame of the board's local memory
    //
    // No board operation takes five arguments: the first returns 0 without
    // effect. The second restarts video capture and the third returns bit 0 of
    // the status register 20 (its argument is not used).
    virtual uint32_t ForwardToBoard1(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e);
    virtual uint32_t ForwardToBoard2();
    virtual uint32_t ForwardToBoard3(uint32_t* value);
    // Copies one frame of 720-pixel lines (576, or 488 in the 30000/1001 mode)
    // from the board's overlay memory, starting behind its four overlay frames;
    // 0 when the board maps no overlay memory (this card never does).
    virtual uint32_t ReadCardFrame(uint32_t* pixels);

    // ---- field events
    //
    // Applications register named auto-reset events (at most kMaxFieldEvents at
    // once); a thread of the engine sets every registered event each time the
    // card reports a video field. The first registration starts the thread; it
    // stops when the last event is closed, when all are closed, and when the
    // process closes the card. The operations are serialised by a lock of the
    // engine, and the thread sets events only under the slot lock, so a close
    // that has cleared a slot can close the handle at once.
    static constexpr uint32_t kMaxFieldEvents = 256;
    // How long a stop waits for the thread (its loop is bounded by the board's
    // one-second field wait).
    static constexpr uint32_t kFieldEventStopTimeoutMs = 10000;

    // Creates (or opens) the named event, registers it and writes its handle;
    // 0 when the name or out pointer is null, the table is not allocated, the
    // thread cannot be started or every slot is taken.
    virtual uint32_t InitialFieldEvent(const wchar_t* name, QnHandle* event);
    // Unregisters and closes one registered event, or all of them (0); other
    // handles are left alone. 0 when the thread has not been started.
    virtual uint32_t CloseFieldEvent(QnHandle event);
    // The same by name (null: all); a name that is not registered stops the thread.
    virtual uint32_t CloseFieldEventByName(const wchar_t* name);
    // The first handle registered under the name.
    virtual uint32_t GetFieldEvent(const wchar_t* name, QnHandle* event);
    // Waits for the next change of bit 0 of the board's field status word and
    // writes the word (the I/O level replaces it with a plain read).
    virtual uint32_t GetFieldNumber(uint32_t* value);
    // The thread body: polls the board for fields until the stop event is set.
    virtual uint32_t FieldEventThread();

    // Whether the field-event thread is running (for tests and diagnostics).
    bool IsFieldEventThreadRunning();
    // Closes every handle the table still holds and stops the thread, whether
    // or not it still runs: the card's last close in the process releases what
    // the program left registered (a name registered twice keeps its second
    // handle in the table after the first is closed and the thread has stopped).
    void ReleaseRegisteredFieldEvents();

protected:
    // The overlay buffer as pixels (null when there is none), and the rows that
    // a column or a frame covers in the board's video mode.
    uint32_t* OverlayPixels() const;
    uint32_t OverlayModeRows() const;

    // Consulted before each step of an open that a test may make fail; true
    // makes the step fail as if the system had refused it. Never true outside tests.
    virtual bool InjectedFailure(OpenStep step, uint32_t index) { return false; }

    // Starts the thread (registers the board's interrupt notification, creates
    // the stop event); on any failure undoes what it did and returns false.
    bool StartFieldEventThread();
    // Asks the thread to end and waits for it (bounded). True when it ended and
    // its state is cleared; false leaves it marked as running.
    bool StopFieldEventThread();
    // Clears every slot holding `event` (under the slot lock); true when one did.
    bool ClearFieldEventSlots(QnHandle event);
    // Whether some slot holds a handle.
    bool AnyFieldEventSlotUsed();
    // Clears every slot, closes the handles they held and forgets all names.
    void CloseAllFieldEvents();
    // Stops the thread, frees the table and clears the field-event state.
    bool ReleaseFieldEvents();

    std::wstring m_strCardName;
    uint32_t m_nOpenMode = 0;
    uint32_t m_nGraphOptions = 0;
    uint32_t m_bSimulation = 0;
    uint32_t m_nCardNumber;
    uint32_t m_nCardKind = 0;
    uint32_t m_nChipsetClass = 0;
    CBoardSupport* m_pBoardSupport;
    // The buffer the overlay operations address: the board's overlay memory
    // (none on this card) until the play level maps the overlay section.
    void* m_pCgBuffer = nullptr;

    // Field events: the slot table (allocated by the first open of the process),
    // the names of the registered events, the thread and its stop event.
    qn::os::Handle* m_phFieldEvents = nullptr;
    std::map<std::wstring, qn::os::Handle> m_mapFieldEvents;
    uint32_t m_bFieldEventThread = 0;
    qn::os::Handle m_hFieldEventThread = qn::os::kNullHandle;
    qn::os::Handle m_hFieldEventStop = qn::os::kNullHandle;
    uint32_t m_nLastFieldStatus = 0;
    // Serialises the field-event operations of the application's threads (taken
    // first), and guards the slots against the thread (taken second).
    qn::os::CriticalSection m_csFieldEvents;
    qn::os::CriticalSection m_csFieldEventSlots;
};
