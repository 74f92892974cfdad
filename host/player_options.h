#pragma once
// The player's command line.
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
    bool help = false;
};

// The seed of the run-time library's random numbers in a run with a fixed step.
inline constexpr unsigned int kFixedStepSeed = 1;

// Parses the arguments; false with a reason in `error` on a bad one.
bool ParsePlayerOptions(int argc, char** argv, PlayerOptions* options, std::string* error);
const char* PlayerUsage();
