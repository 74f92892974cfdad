#include "player_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* PlayerUsage() {
    return "Usage: player [options] [project.osr]\n"
           "Runs a project: loads its start group and pulls frames through it.\n"
           "\n"
           "  --install DIR   install folder holding channels/ and 3rd/ (default: the player's folder)\n"
           "  --key KEY       registry key under HKEY_CURRENT_USER (default Software\\Morvane\\Player)\n"
           "  --frames N      frames to run (default 250; 0 runs until interrupted)\n"
           "  --fps F         pace the frames at F per second (default 0: as fast as possible)\n"
           "  --size WxH      size of the window (default 640x480)\n"
           "  --step F        fixed frame step of F frame units (1 = 1/25 s) and a fixed random\n"
           "                  seed, so that a run repeats exactly (default: measured time)\n"
           "  --png FILE      write the last presented frame as a PNG image\n"
           "  --png-every N DIR  write every N-th presented frame as DIR/frame-NNNNN.png\n"
           "  --help          this text\n"
           "\n"
           "Without a project file the file dialog is asked (on the terminal, when there is one).\n"
           "Exit status: 0 when the project ran, 1 when it could not be loaded, 2 on a bad option.\n";
}

namespace {
bool ParseNumber(const char* text, double min, double* out) {
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (!text[0] || *end || value < min) return false;
    *out = value;
    return true;
}
}  // namespace

bool ParsePlayerOptions(int argc, char** argv, PlayerOptions* options, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](const char** out) {
            if (i + 1 >= argc) {
                *error = "missing value for " + arg;
                return false;
            }
            *out = argv[++i];
            return true;
        };
        const char* v = nullptr;
        double number = 0;
        if (arg == "--help" || arg == "-h") {
            options->help = true;
        } else if (arg == "--install") {
            if (!value(&v)) return false;
            options->installDir = v;
        } else if (arg == "--key") {
            if (!value(&v)) return false;
            options->regKey = v;
        } else if (arg == "--frames") {
            if (!value(&v) || !ParseNumber(v, 0, &number) || number != static_cast<long>(number)) {
                *error = "--frames wants a whole number of 0 or more";
                return false;
            }
            options->frames = static_cast<long>(number);
        } else if (arg == "--fps") {
            if (!value(&v) || !ParseNumber(v, 0, &number)) {
                *error = "--fps wants a number of 0 or more";
                return false;
            }
            options->fps = number;
        } else if (arg == "--png") {
            if (!value(&v)) return false;
            options->png = v;
        } else if (arg == "--step") {
            if (!value(&v) || !ParseNumber(v, 0, &number) || !(number > 0) || number > 1000) {
                *error = "--step wants a number above 0 (frame units, 1 = 1/25 s)";
                return false;
            }
            options->step = number;
        } else if (arg == "--png-every") {
            if (!value(&v) || !ParseNumber(v, 1, &number) || number != static_cast<long>(number)) {
                *error = "--png-every wants a whole number of 1 or more and a folder";
                return false;
            }
            options->pngEvery = static_cast<long>(number);
            if (!value(&v)) return false;
            options->pngFolder = v;
        } else if (arg == "--size") {
            int w = 0, h = 0;
            char extra;
            if (!value(&v) || std::sscanf(v, "%dx%d%c", &w, &h, &extra) != 2 || w < 1 || h < 1 || w > 16384 || h > 16384) {
                *error = "--size wants WIDTHxHEIGHT";
                return false;
            }
            options->width = w;
            options->height = h;
        } else if (!arg.empty() && arg[0] == '-') {
            *error = "unknown option " + arg;
            return false;
        } else if (options->project.empty()) {
            options->project = arg;
        } else {
            *error = "only one project file can be run";
            return false;
        }
    }
    return true;
}
