// Compares a frame written by the player with a reference image; on a mismatch writes a difference
// image and exits 1.
//   compare_frame <frame.png> <reference.png> <difference.png>
#include <cstdio>

#include "d3d8/frame_png.h"
#include "frame_compare.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: compare_frame <frame.png> <reference.png> <difference.png>\n");
        return 2;
    }
    win32::WindowFrame frame, reference;
    if (!d3d8::ReadFramePng(argv[1], &frame)) {
        std::fprintf(stderr, "compare_frame: %s could not be read\n", argv[1]);
        return 1;
    }
    if (!d3d8::ReadFramePng(argv[2], &reference)) {
        std::fprintf(stderr, "compare_frame: %s could not be read\n", argv[2]);
        return 1;
    }
    const frame_compare::Tolerance tolerance;
    const frame_compare::Difference d = frame_compare::Compare(frame, reference, tolerance);
    std::printf("compare_frame: %s against %s: %s (allowed: %.3f %% beyond %d)\n", argv[1], argv[2],
                d.Describe().c_str(), tolerance.pixelShare * 100.0, tolerance.channelTolerance);
    if (d.Within(tolerance)) return 0;
    if (frame_compare::WriteDifference(frame, reference, tolerance, argv[3]))
        std::printf("compare_frame: difference image written to %s\n", argv[3]);
    return 1;
}
