// The player: creates the engine control, initialises it with a headless window, loads the
// project given on the command line and runs its frames. Every failure is told on stderr with the
// file it concerns and its cause, and ends with the status its kind has (player_options.h).
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "d3d8/device_control.h"
#include "d3d8/frame_png.h"
#include "morvane/engine_control.h"
#include "morvane/outside/types.h"
#include "outside/frame_time_source.h"
#include "player_options.h"
#include "report_echo.h"
#include "stop_signals.h"
#include "win32/clock.h"
#include "win32/environment.h"
#include "win32/file_handle.h"
#include "win32/module.h"
#include "win32/registry.h"
#include "win32/thread.h"
#include "win32/window.h"

namespace {

// The engine thread's stack: reserved, and taken only as deep pulls reach it.
constexpr size_t kEngineStackBytes = size_t{256} << 20;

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

// What keeps a folder from being used; empty when nothing does.
std::string FolderProblem(const std::string& path) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0) return std::strerror(errno);
    if (!S_ISDIR(status.st_mode)) return "it is not a folder";
    return {};
}

// What keeps `folder` from being an installation a project can be loaded from; empty when nothing
// does. The engine finds the channel libraries in its channels/ folder, and reads the project and
// every group file through the file loader library there: without it any project would be blamed.
std::string InstallProblem(const std::string& folder) {
    if (std::string problem = FolderProblem(folder); !problem.empty()) return problem;
    const std::string channels = folder + "/channels";
    if (std::string problem = FolderProblem(channels); !problem.empty())
        return "it holds no installation: its channels folder " + channels + ": " + problem;
    const std::string loader = channels + "/" + KRO_FILELOADER_LIBRARY + win32::kLibrarySuffix;
    if (std::string problem = win32::ReadProblem(loader.c_str()); !problem.empty())
        return "it holds no installation: the file loader library " + loader + ": " + problem;
    return {};
}

// What keeps an image from being written at `path`, found before the run so that a long run is
// not spent for nothing; empty when nothing does. The writer checks again when it writes.
std::string WriteProblem(const std::string& path) {
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty()) folder = ".";
    if (std::string problem = FolderProblem(folder); !problem.empty()) return "its folder " + folder.string() + ": " + problem;
    struct stat status;
    if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) return "it exists and is not a regular file";
    return {};
}

// Writes the window's last presented frame; false, with the file and the cause on stderr, when
// there is none or it could not be written. A run stopped by a signal before any frame was
// presented has nothing to write: that is told, and the signal's status stands.
bool WriteFrame(HWND window, const std::string& path, bool announce) {
    const win32::WindowFrame* frame = win32::GetWindowFrame(window);
    if (!frame && stop_signals::Received()) {
        std::fprintf(stderr, "player: %s not written: the run was stopped before any frame was presented\n",
                     path.c_str());
        return true;
    }
    if (!frame) {
        // The device's own reason, when it could not draw at all.
        const std::string cause = d3d8::LastRendererError();
        std::fprintf(stderr, "player: %s not written: no frame was presented%s%s\n", path.c_str(),
                     cause.empty() ? "" : ": the device cannot draw: ", cause.c_str());
        return false;
    }
    std::string reason;
    if (!d3d8::WriteFramePng(*frame, path.c_str(), &reason)) {
        std::fprintf(stderr, "player: %s could not be written: %s\n", path.c_str(), reason.c_str());
        return false;
    }
    if (announce) std::printf("player: frame written to %s (%dx%d)\n", path.c_str(), frame->width, frame->height);
    return true;
}

// "every frame", "every 2nd frame", "every 11th frame", "every 21st frame".
std::string EveryNth(long n) {
    if (n == 1) return "every frame";
    const long lastTwo = n % 100, last = n % 10;
    const char* suffix = (lastTwo >= 11 && lastTwo <= 13) ? "th"
                         : last == 1                      ? "st"
                         : last == 2                      ? "nd"
                         : last == 3                      ? "rd"
                                                          : "th";
    return "every " + std::to_string(n) + suffix + " frame";
}

// What became of the sequence of a run that went its way: the images written, or why there are
// none (a stopped run is told on stderr, as a stopped run's --png is).
void TellSequence(const PlayerOptions& options, long frames, long written) {
    const char* folder = options.pngFolder.c_str();
    if (written > 0)
        std::printf("player: %s written to %s\n", EveryNth(options.pngEvery).c_str(), folder);
    else if (stop_signals::Received())
        std::fprintf(stderr, "player: no image written to %s: the run was stopped after %ld %s, before frame %ld\n",
                     folder, frames, frames == 1 ? "frame" : "frames", options.pngEvery);
    else
        std::printf("player: no image written to %s: %ld %s ran, fewer than %ld\n", folder, frames,
                    frames == 1 ? "frame" : "frames", options.pngEvery);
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

// Checks the outputs before anything runs; false with the cause told.
bool PrepareOutputs(const PlayerOptions& options) {
    if (options.pngEvery > 0) {
        std::error_code ec;
        std::filesystem::create_directories(options.pngFolder, ec);
        std::string problem = ec ? ec.message() : FolderProblem(options.pngFolder);
        if (!problem.empty()) {
            std::fprintf(stderr, "player: the folder %s could not be made: %s\n", options.pngFolder.c_str(), problem.c_str());
            return false;
        }
    }
    if (!options.png.empty()) {
        std::string problem = WriteProblem(options.png);
        if (!problem.empty()) {
            std::fprintf(stderr, "player: %s cannot be written: %s\n", options.png.c_str(), problem.c_str());
            return false;
        }
    }
    return true;
}

// Tells why LoadProject gave `result`, naming the file.
void TellLoadFailure(EngineControl& control, ReportEcho& echo, const PlayerOptions& options, int result) {
    std::string cause = control.GetLoadFailure();
    if (result == KRO_PROJECT_ERROR && !options.project.empty()) {
        std::string problem = win32::ReadProblem(options.project.c_str());
        if (!problem.empty()) cause = options.project + ": " + problem;
    }
    if (cause.empty()) cause = options.project.empty() ? "no project file" : options.project;
    std::string first = echo.FirstError();
    if (!first.empty() && result == KRO_PROJECT_NO_START_GROUP) cause += ": " + first;
    std::fprintf(stderr, "player: %s (%d): %s\n", ResultInWords(result), result, cause.c_str());
}

// Pulls the frames, paced and written as asked; the status of the run.
int RunFrames(EngineControl& control, HWND window, const PlayerOptions& options) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto next = start;
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(options.fps > 0 ? 1.0 / options.fps : 0.0));
    int status = kStatusRan;
    long frames = 0;
    long written = 0;  // images of the sequence
    while (!stop_signals::Received() && (options.frames == 0 || frames < options.frames)) {
        control.EngineLoop();
        ++frames;
        if (options.pngEvery > 0 && frames % options.pngEvery == 0) {
            if (!WriteFrame(window, SequenceFile(options.pngFolder, frames), false)) {
                std::fprintf(stderr, "player: the sequence in %s stops at frame %ld%s\n", options.pngFolder.c_str(),
                             frames, written == 0 ? "; no image was written to it" : "");
                status = kStatusNotWritten;
                break;
            }
            ++written;
        }
        if (options.fps > 0) {
            next += period;
            stop_signals::WaitUntil(next);
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("player: %ld %s in %.3f s, %.3f ms per frame\n", frames, frames == 1 ? "frame" : "frames", seconds,
                frames ? seconds * 1000.0 / static_cast<double>(frames) : 0.0);
    if (options.pngEvery > 0 && status == kStatusRan) TellSequence(options, frames, written);
    if (!options.png.empty() && !WriteFrame(window, options.png, true)) status = kStatusNotWritten;
    return status;
}

// Loads the project and runs its frames; the exit status.
int Play(PlayerOptions& options) {
    if (!options.project.empty()) {
        std::error_code ec;
        options.project = std::filesystem::absolute(options.project, ec).string();
    }
    if (!PrepareOutputs(options)) return kStatusNotWritten;
    if (options.step > 0) {
        // Every time base made from here on measures this step instead of the clock.
        char step[32];
        std::snprintf(step, sizeof step, "%.9g", options.step);
        SetEnvironmentVariableA(KRO_FIXED_FRAME_TIME_VARIABLE, step);
    }

    // A device that cannot draw is not made: its failure is reported, rather than frames of nothing.
    d3d8::Options drawing = d3d8::GetDefaultOptions();
    drawing.requireRenderer = true;
    d3d8::SetDefaultOptions(drawing);
    HWND window = win32::CreateHeadlessWindow("Ostrel Player", options.width, options.height);
    EngineControl* control = GetEngineControlInstance();
    if (!control) {
        std::fprintf(stderr, "player: out of memory\n");
        win32::DestroyHeadlessWindow(window);
        return kStatusNotLoaded;
    }
    control->SetInstallDir(options.installDir.c_str());
    control->SetOstrelRegKey(options.regKey.c_str());
    control->SetCommandLine(options.project.data());
    char className[] = "Ostrel Player";
    int status = kStatusNotLoaded;
    ReportEcho echo(options.quiet);
    echo.Install();
    const bool initialised = control->InitEngine(nullptr, className, window);
    // The engine has read its settings (and written the first ones) by now.
    if (std::string problem = win32::RegistryProblem(); !problem.empty())
        std::fprintf(stderr, "player: the registry file %s cannot be used: %s; the run goes on without it\n",
                     win32::RegistryFilePath().c_str(), problem.c_str());
    if (std::string lines = win32::RegistryLinesNotRead(); !lines.empty())
        std::fprintf(stderr, "player: the registry file %s: %s\n", win32::RegistryFilePath().c_str(), lines.c_str());
    if (!initialised) {
        std::fprintf(stderr, "player: the engine could not be initialised in %s\n", options.installDir.c_str());
    } else {
        // Channel constructors draw from the random numbers: a fixed step starts them at one seed.
        if (options.step > 0) win32::SeedRand(kFixedStepSeed);
        echo.Mark();
        int result = control->LoadProject();
        if (result == KRO_PROJECT_LOADED) {
            std::printf("player: %s (%d)\n", ResultInWords(result), result);
            status = RunFrames(*control, window, options);
        } else {
            TellLoadFailure(*control, echo, options, result);
        }
    }
    delete control;
    echo.Uninstall();
    win32::DestroyHeadlessWindow(window);
    if (int signal = stop_signals::Received(); signal != 0 && status != kStatusNotWritten) return 128 + signal;
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // A line as soon as it is told, also into a pipe or a file that someone watches.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    PlayerOptions options;
    std::string error;
    if (!ParsePlayerOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "player: %s\n\n%s", error.c_str(), PlayerUsage());
        return kStatusBadOption;
    }
    if (options.help) {
        std::fputs(PlayerUsage(), stdout);
        return kStatusRan;
    }
    // A write beyond the file-size limit fails with EFBIG, which every writer tells as "file too
    // large" and cleans up after, instead of ending the player with SIGXFSZ.
    std::signal(SIGXFSZ, SIG_IGN);
    // From the start: a stop signal that comes before the first frame still ends the run in order.
    if (!stop_signals::Install()) {
        std::fprintf(stderr, "player: the stop signals could not be handled: %s\n", std::strerror(errno));
        return kStatusNotLoaded;
    }
    if (options.installDir.empty()) options.installDir = PlayerFolder(argv[0]);
    if (std::string problem = InstallProblem(options.installDir); !problem.empty()) {
        std::fprintf(stderr, "player: the install folder %s cannot be used: %s\n", options.installDir.c_str(),
                     problem.c_str());
        return kStatusNotLoaded;
    }
    // The engine works on a thread of its own whose large stack lets deep graphs compute whole:
    // pulls nest as deep as the graph, and end with a report only where this stack runs out.
    struct Session {
        PlayerOptions* options;
        int status = kStatusNotLoaded;
    } session{&options};
    if (!win32::RunWithStack(kEngineStackBytes, [](void* s) {
            auto* session = static_cast<Session*>(s);
            session->status = Play(*session->options);
        }, &session)) {
        std::fprintf(stderr, "player: no thread for the engine could be started\n");
        return kStatusNotLoaded;
    }
    return session.status;
}
