#pragma once
// ByteBuilder: writes tagged record streams byte by byte for tests, independently of the saver,
// so that encodings are checked against expected bytes and damaged files can be crafted.
//   ByteBuilder().Tag("CHIX").Int32(5).Bytes()  ==  43 48 49 58 04 00 00 00 05 00 00 00
// Block writers (Int32, Float, String, Guid, Block) put the uint32 little-endian size first;
// Size and Raw write exactly what they are given, for truncated or lying blocks.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "win32/guid.h"

class ByteBuilder {
public:
    // The 4 characters of a tag (no size).
    ByteBuilder& Tag(const char (&tag)[5]) { return Raw(tag, 4); }
    // A bare uint32 little-endian size field.
    ByteBuilder& Size(uint32_t size) {
        const uint8_t le[4] = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
        return Raw(le, 4);
    }
    // A block: size, then the bytes.
    ByteBuilder& Block(const void* data, size_t size) { return Size(uint32_t(size)).Raw(data, size); }
    ByteBuilder& Int32(int32_t value) {
        const uint32_t u = uint32_t(value);
        const uint8_t le[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
        return Block(le, 4);
    }
    ByteBuilder& Float(float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return Int32(int32_t(bits));
    }
    // The text with its terminating NUL, the size counting it.
    ByteBuilder& String(const std::string& text) { return Block(text.c_str(), text.size() + 1); }
    // The GUID's 16 bytes in their in-memory layout (first three fields little-endian).
    ByteBuilder& Guid(const GUID& guid) {
        uint8_t bytes[16];
        for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(guid.Data1 >> (8 * i));
        bytes[4] = uint8_t(guid.Data2);
        bytes[5] = uint8_t(guid.Data2 >> 8);
        bytes[6] = uint8_t(guid.Data3);
        bytes[7] = uint8_t(guid.Data3 >> 8);
        std::memcpy(bytes + 8, guid.Data4, 8);
        return Block(bytes, 16);
    }
    // Bytes as they are (no size).
    ByteBuilder& Raw(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
        return *this;
    }
    ByteBuilder& Raw(const std::vector<uint8_t>& more) { return Raw(more.data(), more.size()); }

    // Everything another builder wrote.
    ByteBuilder& Append(const ByteBuilder& other) { return Raw(other.bytes.data(), other.bytes.size()); }
    const std::vector<uint8_t>& Bytes() const { return bytes; }
    // A mutable copy, for readers that take char*.
    std::vector<char> Chars() const { return std::vector<char>(bytes.begin(), bytes.end()); }
    size_t Length() const { return bytes.size(); }

    // Writes the bytes to a file (native path); false when that fails.
    bool SaveTo(const std::string& path) const {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) return false;
        bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        return std::fclose(file) == 0 && ok;
    }

private:
    std::vector<uint8_t> bytes;
};
