// The object data channel's file record.
#include <algorithm>
#include <new>

#include "morvane/engine_interface.h"
#include "morvane/tagged_file.h"
#include "scene/object_data_channel.h"

namespace object_data {

// Reads records of a fixed-size block. A block of the wrong size is reported and skipped; when
// the block is one the mesh cannot do without (positions, indices, polygon type) the record is
// damaged and nothing more is read, otherwise (normals, colours, coordinate sets, offsets, mapping
// types) the load goes on as if the tag were missing.
class RecordReader {
public:
    enum Need { kOptional, kEssential };
    RecordReader(VekIntakor& loader, Vek_Channel* channel) : loader(loader), channel(channel) {}

    // When `tag` is next: its block, which must be exactly `size` bytes, into dst. False when the
    // tag is not next or the block was of the wrong size (then LastWrongSize() tells).
    bool Read(const char* tag, void* dst, size_t size, Need need = kOptional) {
        lastWrongSize = false;
        if (damaged || !loader.NextTag(tag)) return false;
        if (loader.ReadExact(dst, size)) return true;
        WrongSize(tag, need);
        return false;
    }
    // An array of `count` entries read from the tag's block; false when the tag is not next, the
    // block is of the wrong size or there is no memory. The old array (if any) is replaced only on
    // success.
    template <class T>
    bool ReadArray(const char* tag, T*& array, int count, Need need = kOptional) {
        lastWrongSize = false;
        if (damaged || !loader.NextTag(tag)) return false;
        T* fresh = new (std::nothrow) T[static_cast<size_t>(count)]();
        if (fresh && loader.ReadExact(fresh, sizeof(T) * static_cast<size_t>(count))) {
            delete[] array;
            array = fresh;
            return true;
        }
        delete[] fresh;
        if (!fresh) loader.SkipBlock();
        WrongSize(tag, need);
        return false;
    }
    bool Damaged() const { return damaged; }
    bool LastWrongSize() const { return lastWrongSize; }

private:
    void WrongSize(const char* tag, Need need) {
        lastWrongSize = true;
        if (need == kEssential) damaged = true;
        if (channel->engine) {
            const char* name = channel->GetChannelName();
            channel->engine->showErrorMessage("Object data record: block of the wrong size in", tag);
            channel->engine->showErrorMessage("Channel", name ? name : "");
        }
    }

    VekIntakor& loader;
    Vek_Channel* channel;
    bool damaged = false;
    bool lastWrongSize = false;
};

}  // namespace object_data

namespace {

const char* const kSetDataTags[3] = {"VTD0", "VTD1", "VTD2"};
const char* const kSetOffsetTags[3] = {"VTO0", "VTO1", "VTO2"};

// An array of `count` zero entries in place of `array`.
template <class T>
void ZeroArray(T*& array, int count) {
    delete[] array;
    array = new (std::nothrow) T[static_cast<size_t>(count)]();
}

}  // namespace

bool Kro_DX8_ObjectDataChannel::SaveChannel(VekFileSaver& saver) {
    if (!Vek_Channel::SaveChannel(saver)) return false;
    const int n = vertexCount;
    saver.SaveTagInt("VRCO", n);
    vertexFormat = CurrentFormat(nullptr);
    saver.SaveTagBlock("VRFL", &vertexFormat, 4);
    if (positions) saver.SaveTagBlock("VPPI", positions, 12ul * static_cast<unsigned long>(n));
    if (normals) saver.SaveTagBlock("VNNI", normals, 12ul * static_cast<unsigned long>(n));
    for (int set = 0; set < kTextureSets; ++set) {
        if (!texCoords[set]) continue;
        saver.SaveTagBlock(kSetDataTags[set], texCoords[set], 8ul * static_cast<unsigned long>(n));
        saver.SaveTagBlock(kSetOffsetTags[set], &texOffsets[set], sizeof(VertTUVOffset));
    }
    if (colors) saver.SaveTagBlock("VCNC", colors, 4ul * static_cast<unsigned long>(n));
    saver.SaveTagInt("POCO", indexCount);
    // An index count without indices is saved as that many zero indices.
    const unsigned long indexBytes = 2ul * static_cast<unsigned long>(indexCount);
    if (indices || indexCount == 0) {
        saver.SaveTagBlock("PODA", indices, indexBytes);
    } else {
        unsigned short* zeros = new (std::nothrow) unsigned short[static_cast<size_t>(indexCount)]();
        saver.SaveTagBlock("PODA", zeros, zeros ? indexBytes : 0);
        delete[] zeros;
    }
    saver.SaveTagInt("POTY", polygonType);
    saver.SaveTagBlock("PONM", mappingType, sizeof mappingType);
    return true;
}

bool Kro_DX8_ObjectDataChannel::LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) {
    Release();
    if (!Vek_Channel::LoadChannel(loader, group)) return false;
    int32_t n = 0;
    if (!loader.ReadTagInt("VRCO", &n)) {
        if (engine) engine->showErrorMessage("Couldn't find VRCO header");
        return true;
    }
    if (n < 0 || n > kMaxFileVertices) {
        if (engine) engine->showErrorMessage("Object data record: vertex count out of range", static_cast<int>(n));
        return false;
    }
    if (!loader.NextTag("VRFL")) {
        if (engine) engine->showErrorMessage("Couldn't find VRFL header");
        return false;
    }
    object_data::RecordReader reader(loader, this);
    uint32_t flags = 0;
    if (!loader.ReadExact(&flags, 4)) {
        if (engine) engine->showErrorMessage("Object data record: block of the wrong size in", "VRFL");
        return false;
    }
    vertexFormat = flags;
    vertexCount = n;
    if (!LoadArrays(reader, flags) || !LoadIndices(reader)) {
        Release();
        return false;
    }
    if (vertexCount > 0) CreateVertexBuffer();
    return true;
}

bool Kro_DX8_ObjectDataChannel::LoadArrays(object_data::RecordReader& reader, uint32_t flags) {
    const int n = vertexCount;
    if (flags & D3DFVF_XYZ) {
        reader.ReadArray("VPDA", positions, n, object_data::RecordReader::kEssential);
        reader.ReadArray("VPPI", positions, n, object_data::RecordReader::kEssential);
    }
    if (flags & D3DFVF_NORMAL) {
        reader.ReadArray("VNDA", normals, n);
        reader.ReadArray("VNNI", normals, n);
    }
    // The older layout: set 0 (0x100) and sets 0 and 1 (0x200) under "VTDA" and "VTOP".
    auto olderSet = [&](int set) {
        ZeroArray(texCoords[set], n);
        reader.ReadArray("VTDA", texCoords[set], n);
        reader.Read("VTOP", &texOffsets[set], sizeof(VertTUVOffset));
    };
    if (flags & D3DFVF_TEX1) olderSet(0);
    if (flags & D3DFVF_TEX2) {
        olderSet(0);
        olderSet(1);
    }
    for (int set = 0; set < kTextureSets; ++set)
        if (reader.ReadArray(kSetDataTags[set], texCoords[set], n))
            reader.Read(kSetOffsetTags[set], &texOffsets[set], sizeof(VertTUVOffset));
    if (flags & D3DFVF_DIFFUSE) {
        reader.ReadArray("VCDA", colors, n);
        reader.ReadArray("VCNC", colors, n);
    }
    return !reader.Damaged();
}

bool Kro_DX8_ObjectDataChannel::LoadIndices(object_data::RecordReader& reader) {
    int32_t m = 0;
    if (!reader.Read("POCO", &m, 4, object_data::RecordReader::kEssential)) {
        if (!reader.LastWrongSize() && engine) engine->showErrorMessage("Couldn't find POCO header");
        return false;
    }
    if (m < 0 || m > kMaxFileIndices) {
        if (engine) engine->showErrorMessage("Object data record: index count out of range", static_cast<int>(m));
        return false;
    }
    indexCount = m;
    if (!reader.ReadArray("PODA", indices, m, object_data::RecordReader::kEssential)) {
        if (!reader.LastWrongSize() && engine) engine->showErrorMessage("Couldn't find PODA header");
        return false;
    }
    int32_t type = 0;
    if (!reader.Read("POTY", &type, 4, object_data::RecordReader::kEssential)) {
        if (!reader.LastWrongSize() && engine) engine->showErrorMessage("Couldn't find POTY header");
        return false;
    }
    polygonType = type;
    int32_t mappings[kTextureSets];
    if (reader.Read("POTM", mappings, sizeof mappings)) std::copy(mappings, mappings + kTextureSets, mappingType);
    if (reader.Read("PONM", mappings, sizeof mappings)) std::copy(mappings, mappings + kTextureSets, mappingType);
    return !reader.Damaged();
}
