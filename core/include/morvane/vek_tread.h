#pragma once
// Worker threads. A Vek_Tread is made, numbered and listed by the engine
// (EngineInterfaceExt::GetNewTread); a channel derives its runner from Vek_RunTread, whose
// TreadFunction is the work, and starts it with StartTread. To stop: ExitThread, then CloseTread.
//
// Threads and lifetimes: TreadFunction runs on its own thread, everything else on the host's. The
// two sides share only the flags in a Vek_TreadState, which both hold, so a worker that outlives
// its Vek_Tread still reads valid memory. A runner is never freed while its thread runs: it is
// deleted only after its function has returned and its thread has been joined. A thread that does
// not stop when asked is let go (detached) and its runner deliberately left allocated, with a
// report; there is no forced termination.
#include <atomic>
#include <cstdint>
#include <memory>

#include "morvane/api.h"
#include "win32/thread.h"

class EngineInterface;
class Vek_RunTread;

// The flags a worker thread shares with the host thread; each is written by one side and polled
// by the other.
struct Vek_TreadState {
    std::atomic<bool> keepRunning{false};    // the Vek_Tread's: cleared when closing begins
    std::atomic<bool> ready{false};          // the runner's: its function has returned
    std::atomic<bool> exitRequested{false};  // the runner's: asked to stop
};

class MORVANE_API Vek_Tread {
public:
    static constexpr uint32_t kDefaultCloseTimeOut = 30000;  // milliseconds

    Vek_Tread();                                  // bound to globalEngine
    explicit Vek_Tread(EngineInterface* engine);
    // A runner still held here has a thread that did not finish: it is reported and let go,
    // and the runner is left allocated for the thread that may still use it.
    virtual ~Vek_Tread();
    Vek_Tread(const Vek_Tread&) = delete;
    Vek_Tread& operator=(const Vek_Tread&) = delete;

    // Starts the runner's thread and takes ownership of the runner. False for null or when no
    // thread could be made; the runner then stays the caller's.
    virtual bool StartTread(Vek_RunTread* runner);
    // Stops keep-running, asks the runner to exit and waits for it (at most the close time-out).
    // A finished runner is deleted, and then this object too, through the engine's KillTread.
    // After a time-out "Thread is not responding" is reported and everything stays as it is.
    virtual void CloseTread();
    // Asks the runner to exit.
    virtual void ExitThread();
    virtual bool GetIfTreadRunning();
    virtual bool GetIfKeepRunningTread();
    virtual int GetClassID();
    virtual void SetClassID(int id);

    EngineInterface* GetEngineInterface() const { return engine; }
    // How long CloseTread waits for a runner (tests shorten it).
    void SetCloseTimeOut(uint32_t milliseconds) { closeTimeOut = milliseconds; }

private:
    Vek_RunTread* runner = nullptr;
    bool running = false;
    EngineInterface* engine = nullptr;
    std::shared_ptr<Vek_TreadState> state;  // keep running; shared with the runner
    int32_t classID = 0;
    uint32_t closeTimeOut = kDefaultCloseTimeOut;
};

class MORVANE_API Vek_RunTread {
public:
    Vek_RunTread();
    // Joins a thread that has finished. A thread still running here is a fault of the owner:
    // it is asked to exit, reported and waited for, so that it never runs on freed memory.
    virtual ~Vek_RunTread();
    Vek_RunTread(const Vek_RunTread&) = delete;
    Vek_RunTread& operator=(const Vek_RunTread&) = delete;

    // The work, on the runner's own thread. A loop checks GetIfContinueTreadCalls() and
    // GetIfExitThread() each time through. The base does nothing.
    virtual void TreadFunction();
    virtual void ExitThread();
    virtual bool GetIfExitThread();
    virtual void SetTreadClass(Vek_Tread* tread);
    virtual bool GetIfTreadReady();
    virtual void SetIfTreadReady(bool ready);
    // Starts the thread (a second attempt when the first fails); false without a Vek_Tread, while
    // an earlier thread still runs, or when no thread could be made (reported).
    virtual bool CreateTread();
    // Lets go of the thread when it has not finished (it runs on, unowned, and this runner must
    // then stay allocated); joins it when it has. Forgets the Vek_Tread either way.
    virtual void ForceTreadClose();
    // The Vek_Tread's keep-running flag; false without a Vek_Tread.
    virtual bool GetIfContinueTreadCalls();
    // The custom pointer while GetIfContinueTreadCalls() is true, null otherwise.
    virtual void* GetCustomPointer();
    virtual void SetCustomPointer(void* pointer);

    // A number that names the running thread in reports; 0 when none is held.
    uint32_t GetThreadID() const { return thread.Id(); }

private:
    friend class Vek_Tread;  // shares the state block when it starts this runner
    static void ThreadRoutine(void* argument);

    std::atomic<Vek_Tread*> tread{nullptr};
    std::shared_ptr<Vek_TreadState> state;  // ready and exit requested; the Vek_Tread's keep running
    win32::Thread thread;
    std::atomic<void*> customPointer{nullptr};
};
