/*
 * Turns the player's command line into a PlayerOptions and supplies the usage text.
 * ParsePlayerOptions walks argv once, from left to right. Each option pulls its value through a
 * local helper that refuses a missing value or one that starts with "--". The value is then
 * checked by the parsers in the anonymous namespace, which leave the number rules to the win32
 * decimal parsers and add only the ranges. Fields the line does not name keep PlayerOptions'
 * defaults, and a repeated option overwrites the earlier one. The first refusal ends the walk with
 * false and a message in error; --help only sets a flag, so a later bad option still fails.
 */
#include "player_options.h"

#include <climits>
#include <cstdio>
#include <string_view>

#include "d3d8/device_control.h"
#include "win32/decimal.h"
#include "win32/registry.h"

// The text is a string literal, so the pointer stays valid for the whole run and must not be
// freed.
const char* PlayerUsage() {
    return "Usage: player [options] [project.osr]\n"
           "Runs a project: loads its start group and pulls frames through it.\n"
           "\n"
           "  --install DIR   install folder holding channels/ (with the file loader library) and 3rd/\n"
           "                  (default: the player's folder)\n"
           "  --key KEY       registry key under HKEY_CURRENT_USER, not empty and without control\n"
           "                  characters (default Software\\Morvane\\Player)\n"
           "  --frames N      frames to run (default 250; 0 runs until interrupted)\n"
           "  --fps F         pace the frames at F per second, from 0.01 to 1000\n"
           "                  (default 0: as fast as possible)\n"
           "  --size WxH      size of the window, each side from 1 to 8192 (default 640x480)\n"
           "  --step F        fixed frame step of F frame units (1 = 1/25 s), from 0.001 to 1000, and\n"
           "                  a fixed random seed, so that a run repeats exactly (default: measured time)\n"
           "  --png FILE      write the last presented frame as a PNG image\n"
           "  --png-every N DIR  write every N-th presented frame as DIR/frame-NNNNN.png (a run\n"
           "                  that writes none says why)\n"
           "  --quiet         the engine's error reports go only to its error.log, not to stderr\n"
           "  --help          this text\n"
           "Every number is written by one rule: decimal digits, with an optional sign (+ or -),\n"
           "an optional point (a digit before or after it is enough: 5. and .5) and an optional\n"
           "exponent (1e3, 2.5E-1); whole numbers take the same forms when their value is whole\n"
           "(+5, 5.0, 1e2). No hexadecimal, blanks, inf or nan. MORVANE_FIXED_FRAME_TIME follows it.\n"
           "A value never starts with \"--\": an option in its place is refused (write a file\n"
           "named --x.png as ./--x.png).\n"
           "\n"
           "Without a project file the file dialog is asked (on the terminal, when there is one).\n"
           "Paths are taken whole, however long; one longer than a fixed field of a file or of the\n"
           "file dialog takes (259 characters) is refused with its length, never cut.\n"
           "An image replaces a regular file (or the file a symbolic link names) only once it is\n"
           "written whole; anything else at its path (a pipe, a device, a folder) is refused.\n"
           "SIGINT or SIGTERM ends the run after the frame in hand, still writing --png; one that\n"
           "comes during the load ends it before any frame, and no image is written. SIGXFSZ is\n"
           "ignored: a write beyond the file-size limit fails with \"file too large\".\n"
           "A registry file that cannot be used is told on stderr, and the run goes on without it;\n"
           "a line of it that is not a registry line is told, kept as it stands and not read.\n"
           "\n"
           "Exit status:\n"
           "  0    the frames ran and every image asked for was written\n"
           "  1    the installation, the project file or its start group could not be loaded\n"
           "  2    a bad option\n"
           "  3    an image could not be written, or frames ran and none was presented to write\n"
           "  130, 143  ended by SIGINT or SIGTERM (128 + the signal's number), also during the load\n"
           "Every failure is told on stderr with the file it concerns and its cause.\n";
}

// The usage text and the messages name the device's largest side.
static_assert(d3d8::kMaxBackBufferSide == 8192);

namespace {

// A whole number from min to max (the one rule of numbers: win32::ParseWholeDecimal).
bool ParseWhole(std::string_view text, long min, long max, long* out) {
    // The result is written only when the text parses and lies within [min, max]; otherwise *out
    // keeps what it held. For example, with min 1 and max 8192, a parsed 0 or 9000 is refused by
    // the range.
    long value = 0;
    if (!win32::ParseWholeDecimal(text, &value) || value < min || value > max) return false;
    *out = value;
    return true;
}

// A number from min to max (win32::ParseDecimal).
bool ParseReal(const char* text, double min, double max, double* out) {
    // Works like ParseWhole but needs a null-terminated string. The bounds are inclusive, so
    // ParseReal(v, 0, 0, ...) accepts exactly zero.
    double value = 0;
    if (!win32::ParseDecimal(text, &value) || value < min || value > max) return false;
    *out = value;
    return true;
}

// WIDTHxHEIGHT, each side within what the device can present.
bool ParseSize(std::string_view text, int* width, int* height) {
    constexpr long kMaxSide = d3d8::kMaxBackBufferSide;
    // The text is split at the first 'x', so "640x480" gives 640 and 480, while in "1x2x3" the
    // height text is "2x3" and goes whole to the number parser. Width and height are written only
    // once both sides pass, so a refused size keeps the earlier size. Each side is at most 8192,
    // so the casts to int fit.
    const size_t x = text.find('x');
    long w = 0, h = 0;
    if (x == std::string_view::npos || !ParseWhole(text.substr(0, x), 1, kMaxSide, &w) ||
        !ParseWhole(text.substr(x + 1), 1, kMaxSide, &h))
        return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

}  // namespace

bool ParsePlayerOptions(int argc, char** argv, PlayerOptions* options, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const char* v = nullptr;
        // The option's next value, which is never another option: a forgotten value would
        // otherwise take the option that follows as its own.
        auto value = [&](const char* wants) {
            if (i + 1 >= argc) {
                *error = "missing value for " + arg + ": it wants " + wants;
                return false;
            }
            // Only a double dash counts as an option here. "--png -out.png" takes "-out.png" as
            // the file name, while "--png --quiet" is refused.
            if (std::string_view(argv[i + 1]).starts_with("--")) {
                *error = arg + " wants " + wants + ", not the option " + argv[i + 1];
                return false;
            }
            // Moves i past the value so the loop does not read it again as an argument; v points
            // into argv itself.
            v = argv[++i];
            return true;
        };
        // The option's value checked; on a bad one the reason names the option and its range.
        auto checked = [&](bool ok, const char* wants) {
            // The refused value is quoted when one was taken, e.g. --size wants WIDTHxHEIGHT, each
            // side a whole number from 1 to 8192, not "0x0".
            if (!ok) *error = arg + " wants " + wants + (v ? std::string(", not \"") + v + "\"" : std::string());
            return ok;
        };
        if (arg == "--help" || arg == "-h") {
            options->help = true;
        } else if (arg == "--quiet") {
            options->quiet = true;
        } else if (arg == "--install") {
            if (!value("a folder")) return false;
            options->installDir = v;
        } else if (arg == "--key") {
            // The registry file keeps one value a line: a key with a control character would break it.
            if (!value("a key name") || !checked(*v != '\0', "a key name") ||
                !checked(win32::HasNoControlCharacter(v), "a key without control characters"))
                return false;
            options->regKey = v;
        } else if (arg == "--frames") {
            constexpr const char* kWants = "a whole number of 0 or more";
            // Parsed straight into options->frames, which ParseWhole leaves alone on a refusal.
            // With LONG_MAX as the ceiling, 0 (until interrupted) and any count a long holds both
            // pass.
            if (!value(kWants) || !checked(ParseWhole(v, 0, LONG_MAX, &options->frames), kWants)) return false;
        } else if (arg == "--fps") {
            constexpr const char* kWants = "0 or a number from 0.01 to 1000 (frames per second)";
            double fps = 0;
            // Two ranges are tried in turn: exactly 0 first, then kMinFps to kMaxFps. So "0" and
            // "25" pass, while "0.005" fails both and is refused.
            if (!value(kWants) || !checked((ParseReal(v, 0, 0, &fps) || ParseReal(v, kMinFps, kMaxFps, &fps)), kWants))
                return false;
            options->fps = fps;
        } else if (arg == "--step") {
            constexpr const char* kWants = "a number from 0.001 to 1000 (frame units, 1 = 1/25 s)";
            // Unlike --fps, 0 is refused here; a step of 0 exists only as the default, meaning
            // measured time.
            if (!value(kWants) || !checked(ParseReal(v, kMinStep, kMaxStep, &options->step), kWants)) return false;
        } else if (arg == "--png") {
            if (!value("a file name") || !checked(*v != '\0', "a file name")) return false;
            options->png = v;
        } else if (arg == "--png-every") {
            constexpr const char* kWants = "a whole number of 1 or more, and a folder";
            // Takes two values in order, the count and then the folder. When the count passes but
            // the folder is missing, empty or starts with "--", pngEvery already holds the count,
            // but the false return ends parsing.
            if (!value(kWants) || !checked(ParseWhole(v, 1, LONG_MAX, &options->pngEvery), kWants)) return false;
            if (!value("a folder after its number") || !checked(*v != '\0', "a folder after its number")) return false;
            options->pngFolder = v;
        } else if (arg == "--size") {
            constexpr const char* kWants = "WIDTHxHEIGHT, each side a whole number from 1 to 8192";
            if (!value(kWants) || !checked(ParseSize(v, &options->width, &options->height), kWants)) return false;
        } else if (!arg.empty() && arg[0] == '-') {
            *error = "unknown option " + arg;
            // Any other argument that starts with '-', a lone "-" included, is refused; a project
            // file whose name starts with '-' must be given as ./-name.
            return false;
        } else if (options->project.empty()) {
            // An empty argument lands here and leaves project empty, so the file dialog is still
            // asked and a later argument can still become the project.
            options->project = arg;
        } else {
            *error = "only one project file can be run";
            return false;
        }
    }
    return true;
}
