#pragma once
// A digest of the engine's answers in a benchmark, bit for bit (FNV-1a over the bytes of every
// value added), shown as the benchmark's label: two builds that print the same digest gave the
// same contacts, hits and poses, so a change made for speed can be checked to change no answer.
#include <cstdint>
#include <cstdio>
#include <string>

namespace bench {

class AnswerDigest {
public:
    void Add(const void* data, size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    }
    template <class Value>
    void Add(const Value& value) {
        Add(&value, sizeof value);
    }
    std::string Label() const {
        char text[32];
        std::snprintf(text, sizeof text, "answers %016llx", static_cast<unsigned long long>(hash));
        return text;
    }

private:
    uint64_t hash = 14695981039346656037ull;
};

}  // namespace bench
