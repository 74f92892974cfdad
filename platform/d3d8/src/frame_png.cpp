#include "d3d8/frame_png.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <string>

namespace d3d8 {

namespace {

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

// libpng reports errors by longjmp; each call below is wrapped so that no error escapes.
bool WriteRows(FILE* file, const win32::WindowFrame& frame) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    volatile bool ok = false;  // survives the longjmp
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, frame.width, frame.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < frame.height; ++y)
            png_write_row(png, frame.rgba.data() + static_cast<size_t>(y) * frame.width * 4);
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    return ok;
}

}  // namespace

bool WriteFramePng(const win32::WindowFrame& frame, const char* path) {
    if (!path || frame.width <= 0 || frame.height <= 0 ||
        frame.rgba.size() != static_cast<size_t>(frame.width) * frame.height * 4)
        return false;
    const std::string temporary = std::string(path) + ".tmp";
    bool ok;
    {
        File file(std::fopen(temporary.c_str(), "wb"), std::fclose);
        if (!file) return false;
        ok = WriteRows(file.get(), frame) && std::fflush(file.get()) == 0;
    }
    if (ok) ok = std::rename(temporary.c_str(), path) == 0;
    if (!ok) std::remove(temporary.c_str());
    return ok;
}

bool ReadFramePng(const char* path, win32::WindowFrame* out) {
    if (!path || !out) return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return false;
    constexpr png_uint_32 kMaxSide = 16384;
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    win32::WindowFrame frame;
    frame.width = static_cast<int>(image.width);
    frame.height = static_cast<int>(image.height);
    frame.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, frame.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    *out = std::move(frame);
    return true;
}

}  // namespace d3d8
