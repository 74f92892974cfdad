// The tagged reader: the file-loader library through VekIntakor, driven by the bytes themselves.
// Each step looks at the 4 bytes at the position and picks one reader operation from them, so a
// real file is walked record by record and a mutated one reaches every operation.
#include "fuzz_support.h"

namespace {
host::Engine* engine = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine = new host::Engine(fuzz::MakeInstall(fuzz::WorkFolder("tagged_reader")));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!engine->Ready() || size > (1u << 20)) return 0;
    VekIntakor reader(engine->engine);
    // Borrowed bytes for even sizes (any over-read hits the sanitizer), an owned copy for odd ones.
    reader.SetBuffer(reinterpret_cast<char*>(const_cast<uint8_t*>(data)), static_cast<int>(size), size % 2 == 1);
    char small[64];
    GUID guid;
    int32_t i32;
    float f32;
    const size_t limit = size + 16;
    for (size_t step = 0; step < limit && !reader.GetIfEndOfFile(); ++step) {
        const unsigned long before = reader.GetRemainingSize();
        char tag[5] = {};
        if (before >= 4) std::memcpy(tag, reader.GetBuffer(), 4);
        const unsigned op = (static_cast<unsigned char>(tag[0]) ^ static_cast<unsigned char>(tag[3])) % 16;
        switch (op) {
            case 0: reader.NextTag(tag); reader.ReadBlock(small, sizeof small); break;
            case 1: reader.NextTag(tag); reader.ReadExact(small, 4); break;
            case 2: reader.NextTag(tag); reader.ReadExact(&guid, sizeof guid); break;
            case 3: reader.NextTag(tag); (void)reader.ReadString(static_cast<unsigned char>(tag[1]) % 80); break;
            case 4: reader.NextTag(tag); reader.ReadText(small, 1 + static_cast<unsigned char>(tag[2]) % sizeof small); break;
            case 5: reader.ReadTagInt(tag, &i32); break;
            case 6: reader.ReadTagFloat(tag, &f32); break;
            case 7: reader.ReadTagGuid(tag, &guid); break;
            case 8: reader.NextTag(tag); reader.SkipBlock(); break;
            case 9: {
                reader.NextTag(tag);
                // The raw copy trusts the block size: give it room for anything still in the buffer.
                std::vector<char> room(reader.GetRemainingSize() + 1);
                reader.CopyTagDataToPointer(room.data());
                break;
            }
            case 10: reader.SkipCurrentTag(); break;
            case 11: reader.GotoTag(tag, static_cast<unsigned char>(tag[1]) % 4); reader.AddBufferPos(4); break;
            case 12: reader.CheckHeader(tag, static_cast<unsigned char>(tag[2]) & 1); reader.GetSizeDataBlock(true); break;
            case 13: reader.SetBufferChar(static_cast<unsigned char>(tag[1]), tag[2]); reader.AddBufferPos(1); break;
            case 14: (void)reader.GetTagData(); reader.AddBufferPos(static_cast<unsigned char>(tag[1]) % 9 - 1); break;
            default: reader.GetInfoIfTag(tag); reader.ReadBlock(nullptr, 0); break;
        }
        if (reader.GetRemainingSize() >= before && !reader.GetIfEndOfFile()) reader.AddBufferPos(1);
    }
    reader.ResetPosition();
    (void)reader.GetCRC();
    (void)reader.GetIfReadError();
    return 0;
}
