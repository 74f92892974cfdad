/*
 * Measures how far a rendered frame departs from a reference frame, pixel by pixel, and can write
 * an image of that difference. Both functions first require equal, nonzero sizes with four bytes
 * per pixel, then take each pixel's largest red, green or blue difference, ignoring alpha.
 */
#include "frame_compare.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "d3d8/frame_png.h"

namespace frame_compare {

namespace {
// Bytes are widened to int before subtracting, so 10 against 200 gives 190.
int ChannelDifference(const win32::WindowFrame& a, const win32::WindowFrame& b, size_t pixel, int channel) {
    return std::abs(static_cast<int>(a.rgba[pixel * 4 + channel]) - static_cast<int>(b.rgba[pixel * 4 + channel]));
}
bool SameSize(const win32::WindowFrame& a, const win32::WindowFrame& b) {
    // Checking the buffer length keeps the per-pixel indexing in both callers inside the buffers.
    return a.width == b.width && a.height == b.height && a.width > 0 && a.height > 0 &&
           a.rgba.size() == static_cast<size_t>(a.width) * a.height * 4 && b.rgba.size() == a.rgba.size();
}
}  // namespace

std::string Difference::Describe() const {
    if (!sameSize) return "the frames differ in size";
    char text[128];
    std::snprintf(text, sizeof text, "%ld pixels (%.3f %%) differ, the largest channel difference is %d", differing,
                  share * 100.0, largest);
    return text;
}

Difference Compare(const win32::WindowFrame& frame, const win32::WindowFrame& reference, const Tolerance& t) {
    Difference d;
    // On a size mismatch the defaults stand (share 1.0, largest 255), so Within fails.
    if (!SameSize(frame, reference)) return d;
    d.sameSize = true;
    d.largest = 0;
    const size_t pixels = frame.rgba.size() / 4;
    for (size_t p = 0; p < pixels; ++p) {
        int worst = 0;
        for (int c = 0; c < 3; ++c) worst = std::max(worst, ChannelDifference(frame, reference, p, c));
        d.largest = std::max(d.largest, worst);
        if (worst > t.channelTolerance) ++d.differing;
    }
    // Pixels is at least one here, as SameSize rejects zero sizes; 48 of 9600 differing gives
    // 0.005, just within the default share.
    d.share = static_cast<double>(d.differing) / static_cast<double>(pixels);
    return d;
}

bool WriteDifference(const win32::WindowFrame& frame, const win32::WindowFrame& reference, const Tolerance& t,
                     const char* path) {
    if (!SameSize(frame, reference)) return false;
    win32::WindowFrame out = frame;
    const size_t pixels = frame.rgba.size() / 4;
    for (size_t p = 0; p < pixels; ++p) {
        int worst = 0;
        for (int c = 0; c < 3; ++c) {
            const int d = ChannelDifference(frame, reference, p, c);
            worst = std::max(worst, d);
            // Scaled by four and capped: a difference of 10 shows as 40, and 64 or more as 255.
            out.rgba[p * 4 + c] = static_cast<uint8_t>(std::min(255, d * 4));
        }
        if (worst > t.channelTolerance) {
            out.rgba[p * 4] = 255;
            out.rgba[p * 4 + 1] = 0;
            out.rgba[p * 4 + 2] = 0;
        }
        // Alpha is forced opaque so the written image shows every pixel.
        out.rgba[p * 4 + 3] = 255;
    }
    return d3d8::WriteFramePng(out, path);
}

}  // namespace frame_compare
