#pragma once
// The player's command line and its exit statuses.
#include <string>

struct PlayerOptions {
    std::string project;      // the project file; empty: ask through the file dialog
    std::string installDir;   // empty: the folder the player was installed in
    std::string regKey = "Software\\Morvane\\Player";
    long frames = 250;        // 0: until interrupted
    double fps = 0;           // 0: as fast as possible
    int width = 640;
    int height = 480;
    std::string png;          // where to write the last presented frame; empty: nowhere
    long pngEvery = 0;        // write every pngEvery-th frame into pngFolder; 0: none
    std::string pngFolder;
    double step = 0;          // fixed frame step in frame units (1 = 1/25 s); 0: measured
    bool quiet = false;       // the engine's error reports go to its log only, not to stderr
    bool help = false;
};

// Ranges of the numeric options. A pace and a step are kept as floats further on: their ranges
// keep them normal numbers there.
inline constexpr double kMinFps = 0.01;
inline constexpr double kMaxFps = 1000;
inline constexpr double kMinStep = 0.001;
inline constexpr double kMaxStep = 1000;

// Exit statuses. A run ended by SIGINT or SIGTERM exits with 128 + the signal's number (130, 143),
// also when the signal came before any frame was presented, unless an image it was asked for
// could not be written.
enum PlayerStatus {
    kStatusRan = 0,          // the frames ran and every image asked for was written
    kStatusNotLoaded = 1,    // the installation, the project file or its start group could not be loaded
    kStatusBadOption = 2,    // the command line is wrong
    kStatusNotWritten = 3,   // an image could not be written (or frames ran and none was presented)
};

// The seed of the run-time library's random numbers in a run with a fixed step.
inline constexpr unsigned int kFixedStepSeed = 1;

// Parses the arguments; false with a reason in `error` on a bad one.
bool ParsePlayerOptions(int argc, char** argv, PlayerOptions* options, std::string* error);
const char* PlayerUsage();
