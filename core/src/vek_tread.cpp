#include "morvane/vek_tread.h"

#include "morvane/dll_interface.h"
#include "morvane/engine_interface.h"
#include "morvane/output.h"
#include "win32/clock.h"
#include "win32/message_box.h"
#include "win32/module.h"

namespace {

void Report(EngineInterface* engine, const char* text) {
    if (engine) engine->showErrorMessage(text);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Vek_Tread

Vek_Tread::Vek_Tread() : Vek_Tread(globalEngine) {}

Vek_Tread::Vek_Tread(EngineInterface* engine) : engine(engine), state(std::make_shared<Vek_TreadState>()) {}

Vek_Tread::~Vek_Tread() {
    running = false;
    state->keepRunning = false;
    if (!runner) return;
    Report(engine, "Vek_Tread::~Vek_Tread ForceTreadClose something is wrong in the thread");
    // Read before letting go: a runner whose function had returned is joined by ForceTreadClose
    // and can be freed; any other may still be in use by its thread.
    bool finished = runner->GetIfTreadReady();
    runner->ForceTreadClose();
    runner->SetTreadClass(nullptr);
    if (finished)
        delete runner;
    else
        Report(engine, "Vek_Tread::~Vek_Tread thread left running, its runner is not freed");
    runner = nullptr;
}

bool Vek_Tread::StartTread(Vek_RunTread* newRunner) {
    if (!newRunner || runner) return false;
    runner = newRunner;
    state = runner->state;
    runner->SetTreadClass(this);
    running = true;
    state->keepRunning = true;
    if (runner->CreateTread()) return true;
    // The runner stays its maker's: forget it and everything it shares.
    running = false;
    state->keepRunning = false;
    runner->SetTreadClass(nullptr);
    runner = nullptr;
    state = std::make_shared<Vek_TreadState>();
    return false;
}

void Vek_Tread::CloseTread() {
    state->keepRunning = false;
    if (!runner) return;
    if (runner->GetIfTreadReady()) {
        delete runner;  // joins its thread, which has finished
        runner = nullptr;
        running = false;
        // The engine deletes this object when it lists it: nothing here may be touched after.
        if (engine && engine->ext) engine->ext->KillTread(this);
        return;
    }
    // No reports reach the log while the worker is being stopped.
    SetOutputUse(false);
    runner->ExitThread();
    DWORD start = GetTickCount();
    for (;;) {
        if (runner->GetIfTreadReady()) {
            SetOutputUse(true);
            CloseTread();
            return;
        }
        if (GetTickCount() - start > closeTimeOut) break;
        Sleep(10);
    }
    SetOutputUse(true);
    Report(engine, "Thread is not responding");
}

void Vek_Tread::ExitThread() {
    if (runner) runner->ExitThread();
}

bool Vek_Tread::GetIfTreadRunning() { return running; }

bool Vek_Tread::GetIfKeepRunningTread() { return state->keepRunning; }

int Vek_Tread::GetClassID() { return classID; }

void Vek_Tread::SetClassID(int id) { classID = id; }

// ---------------------------------------------------------------------------------------------
// Vek_RunTread

Vek_RunTread::Vek_RunTread() : state(std::make_shared<Vek_TreadState>()) {}

Vek_RunTread::~Vek_RunTread() {
    if (!thread.Held()) return;
    if (!state->ready) {
        // Deleted by its owner while its function still runs: wait rather than free memory the
        // thread is using.
        state->exitRequested = true;
        Vek_Tread* owner = tread.load();
        Report(owner ? owner->GetEngineInterface() : nullptr,
               "Vek_RunTread deleted while its thread runs; waiting for the thread to end");
    }
    thread.Join();
}

void Vek_RunTread::TreadFunction() {}

void Vek_RunTread::ExitThread() { state->exitRequested = true; }

bool Vek_RunTread::GetIfExitThread() { return state->exitRequested; }

void Vek_RunTread::SetTreadClass(Vek_Tread* owner) { tread = owner; }

bool Vek_RunTread::GetIfTreadReady() { return state->ready; }

// The worker calls this; the thread itself is joined on the host side.
void Vek_RunTread::SetIfTreadReady(bool ready) { state->ready = ready; }

bool Vek_RunTread::CreateTread() {
    Vek_Tread* owner = tread.load();
    if (!owner) return false;
    if (thread.Held()) {
        if (!state->ready) return false;  // the earlier thread still runs
        thread.Join();
    }
    state->ready = false;
    if (thread.Start(&Vek_RunTread::ThreadRoutine, this) || thread.Start(&Vek_RunTread::ThreadRoutine, this))
        return true;
    if (EngineInterface* engine = owner->GetEngineInterface())
        engine->showErrorMessage("Error thread not created : ", static_cast<int>(GetLastError()));
    return false;
}

void Vek_RunTread::ForceTreadClose() {
    if (thread.Held()) {
        if (state->ready) {
            thread.Join();
        } else {
            state->exitRequested = true;
            thread.Detach();
        }
    }
    tread = nullptr;
}

bool Vek_RunTread::GetIfContinueTreadCalls() { return tread.load() != nullptr && state->keepRunning; }

void* Vek_RunTread::GetCustomPointer() { return GetIfContinueTreadCalls() ? customPointer.load() : nullptr; }

void Vek_RunTread::SetCustomPointer(void* pointer) { customPointer = pointer; }

void Vek_RunTread::ThreadRoutine(void* argument) {
    auto* runner = static_cast<Vek_RunTread*>(argument);
    if (!runner) return;
    runner->SetIfTreadReady(false);
    try {
        runner->TreadFunction();
    } catch (...) {
        // An exception must not end the process from a worker thread; the thread ends as if
        // its function had returned.
        OutputDebugStringA("Vek_RunTread: the thread function ended with an exception");
    }
    runner->SetIfTreadReady(true);
}
