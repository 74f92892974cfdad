#pragma once
// Comparing a rendered frame with a reference frame under a tolerance: a pixel differs when any of
// its red, green and blue values differs by more than `channelTolerance`; two frames match when
// they have the same size and at most `pixelShare` of their pixels differ.
#include <cstdint>
#include <string>

#include "win32/window.h"

namespace frame_compare {

struct Tolerance {
    int channelTolerance = 24;   // of 255
    double pixelShare = 0.005;   // 0.5 % of the pixels
};

struct Difference {
    bool sameSize = false;
    long differing = 0;     // pixels beyond the channel tolerance
    double share = 1.0;     // differing / all pixels
    int largest = 255;      // the largest channel difference
    bool Within(const Tolerance& t) const { return sameSize && share <= t.pixelShare; }
    std::string Describe() const;
};

Difference Compare(const win32::WindowFrame& frame, const win32::WindowFrame& reference, const Tolerance& t);
// An image of the difference: black where the frames agree, each channel's difference scaled up
// elsewhere, and the differing pixels marked in red. False when the sizes differ or it could not
// be written.
bool WriteDifference(const win32::WindowFrame& frame, const win32::WindowFrame& reference, const Tolerance& t,
                     const char* path);

}  // namespace frame_compare
