// The player: creates the engine control, initialises it with a headless window, loads the
// project given on the command line and runs its frames.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "d3d8/frame_png.h"
#include "morvane/engine_control.h"
#include "outside/frame_time_source.h"
#include "player_options.h"
#include "win32/clock.h"
#include "win32/environment.h"
#include "win32/thread.h"
#include "win32/window.h"

namespace {

// The engine thread's stack: reserved, and taken only as deep pulls reach it.
constexpr size_t kEngineStackBytes = size_t{256} << 20;

volatile std::sig_atomic_t interrupted = 0;
void OnInterrupt(int) { interrupted = 1; }

const char* ResultInWords(int result) {
    switch (result) {
        case KRO_PROJECT_LOADED: return "project loaded";
        case KRO_PROJECT_ERROR: return "the project file could not be read";
        case KRO_PROJECT_NEEDS_UPDATE: return "the project needs a newer installation";
        case KRO_PROJECT_NO_FILE: return "no project file chosen";
        case KRO_PROJECT_NO_START_GROUP: return "the start group could not be loaded";
        default: return "unknown result";
    }
}

// Writes the window's last presented frame; false (with a line saying so) when there is none or
// the file could not be written.
bool WriteFrame(HWND window, const std::string& path, bool quiet) {
    const win32::WindowFrame* frame = win32::GetWindowFrame(window);
    if (!frame) {
        std::printf("player: no frame was presented, %s not written\n", path.c_str());
        return false;
    }
    if (!d3d8::WriteFramePng(*frame, path.c_str())) {
        std::printf("player: %s could not be written\n", path.c_str());
        return false;
    }
    if (!quiet) std::printf("player: frame written to %s (%dx%d)\n", path.c_str(), frame->width, frame->height);
    return true;
}

std::string SequenceFile(const std::string& folder, long frame) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%05ld.png", frame);
    return folder + name;
}

std::string PlayerFolder(const char* argv0) {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) self = std::filesystem::absolute(argv0, ec);
    return self.parent_path().string();
}

// Loads the project and runs its frames; the exit status.
int Play(PlayerOptions& options) {
    if (!options.project.empty()) {
        std::error_code ec;
        options.project = std::filesystem::absolute(options.project, ec).string();
    }

    if (options.pngEvery > 0) {
        std::error_code ec;
        std::filesystem::create_directories(options.pngFolder, ec);
    }
    if (options.step > 0) {
        // Every time base made from here on measures this step instead of the clock.
        char step[32];
        std::snprintf(step, sizeof step, "%.9g", options.step);
        SetEnvironmentVariableA(KRO_FIXED_FRAME_TIME_VARIABLE, step);
    }

    HWND window = win32::CreateHeadlessWindow("Ostrel Player", options.width, options.height);
    EngineControl* control = GetEngineControlInstance();
    if (!control) {
        std::fprintf(stderr, "player: out of memory\n");
        return 1;
    }
    control->SetInstallDir(options.installDir.c_str());
    control->SetOstrelRegKey(options.regKey.c_str());
    control->SetCommandLine(options.project.data());
    char className[] = "Ostrel Player";
    if (!control->InitEngine(nullptr, className, window)) {
        std::fprintf(stderr, "player: the engine could not be initialised\n");
        delete control;
        win32::DestroyHeadlessWindow(window);
        return 1;
    }
    // Channel constructors draw from the random numbers: a fixed step starts them at one seed.
    if (options.step > 0) win32::SeedRand(kFixedStepSeed);
    int result = control->LoadProject();
    std::printf("player: %s (%d)\n", ResultInWords(result), result);
    long frames = 0;
    double seconds = 0;
    if (result == KRO_PROJECT_LOADED) {
        std::signal(SIGINT, OnInterrupt);
        std::signal(SIGTERM, OnInterrupt);
        using Clock = std::chrono::steady_clock;
        auto start = Clock::now(), next = start;
        auto period = std::chrono::duration<double>(options.fps > 0 ? 1.0 / options.fps : 0.0);
        while (!interrupted && (options.frames == 0 || frames < options.frames)) {
            control->EngineLoop();
            ++frames;
            if (options.pngEvery > 0 && frames % options.pngEvery == 0 &&
                !WriteFrame(window, SequenceFile(options.pngFolder, frames), true))
                break;
            if (options.fps > 0) {
                next += std::chrono::duration_cast<Clock::duration>(period);
                std::this_thread::sleep_until(next);
            }
        }
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("player: %ld frames in %.3f s, %.3f ms per frame\n", frames, seconds,
                    frames ? seconds * 1000.0 / static_cast<double>(frames) : 0.0);
        if (options.pngEvery > 0)
            std::printf("player: every %ld-th frame written to %s\n", options.pngEvery, options.pngFolder.c_str());
        if (!options.png.empty()) WriteFrame(window, options.png, false);
    }
    delete control;
    win32::DestroyHeadlessWindow(window);
    return result == KRO_PROJECT_LOADED ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    PlayerOptions options;
    std::string error;
    if (!ParsePlayerOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "player: %s\n\n%s", error.c_str(), PlayerUsage());
        return 2;
    }
    if (options.help) {
        std::fputs(PlayerUsage(), stdout);
        return 0;
    }
    if (options.installDir.empty()) options.installDir = PlayerFolder(argv[0]);
    // The engine works on a thread of its own whose large stack lets deep graphs compute whole:
    // pulls nest as deep as the graph, and end with a report only where this stack runs out.
    struct Session {
        PlayerOptions* options;
        int status = 1;
    } session{&options};
    if (!win32::RunWithStack(kEngineStackBytes, [](void* s) {
            auto* session = static_cast<Session*>(s);
            session->status = Play(*session->options);
        }, &session)) {
        std::fprintf(stderr, "player: no thread for the engine could be started\n");
        return 1;
    }
    return session.status;
}
