#include "d3d8/frame_png.h"

#include <png.h>

#include <string>

#include "win32/replace_file.h"

namespace d3d8 {

namespace {

// libpng reports errors by longjmp; each call below is wrapped so that no error escapes. Bytes go
// to the replacement file, whose first failed write ends the image.
void WriteBytes(png_structp png, png_bytep data, png_size_t size) {
    auto* file = static_cast<win32::FileReplacement*>(png_get_io_ptr(png));
    if (!file->Write(data, size)) png_error(png, "write failed");
}

void FlushNothing(png_structp) {}

// libpng's own handlers print on stderr: a failure is told by the caller, with its cause.
[[noreturn]] void QuietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void QuietWarning(png_structp, png_const_charp) {}

bool WriteRows(win32::FileReplacement& file, const win32::WindowFrame& frame) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, QuietWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    volatile bool ok = false;  // survives the longjmp
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(png, &file, WriteBytes, FlushNothing);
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

bool Refuse(std::string* reason, const char* text) {
    if (reason) *reason = text;
    return false;
}

}  // namespace

bool WriteFramePng(const win32::WindowFrame& frame, const char* path, std::string* reason) {
    if (!path || !*path) return Refuse(reason, "no file name");
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.rgba.size() != static_cast<size_t>(frame.width) * frame.height * 4)
        return Refuse(reason, "the frame holds no image");
    win32::FileReplacement file;
    if (!file.Open(path, reason)) return false;
    // A failed write gives its own reason at the commit; any other failure is libpng's.
    if (!WriteRows(file, frame) && !file.WriteFailed()) {
        file.Abandon();
        return Refuse(reason, "the image could not be encoded");
    }
    return file.Commit(reason);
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
