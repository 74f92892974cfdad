// The primitive channel's file record: its settings (the mesh is rebuilt on load).
#include "morvane/engine_interface.h"
#include "morvane/tagged_file.h"
#include "scene/primitive_channel.h"
#include "scene/record_blocks.h"

namespace {

const char* const kOffsetTags[3] = {"PRT1", "PRT2", "PRT3"};
const char* const kUseTags[3] = {"PRUT", "PRU2", "PRU3"};

}  // namespace

bool Kro_DX8_Primitive::SaveChannel(VekFileSaver& saver) {
    if (!Vek_Channel::SaveChannel(saver)) return false;
    saver.SaveTagInt("PRST", primitiveType);
    saver.SaveTagBlock("PRFP", &polygonFlip, 1);
    for (int set = 0; set < kTextureSets; ++set)
        saver.SaveTagBlock(kOffsetTags[set], &texOffsets[set], sizeof(VertTUVOffset));
    saver.SaveTagBlock("PRTM", mappingType, sizeof mappingType);
    for (int set = 0; set < kTextureSets; ++set) {
        // Without vertex data (before the first build, a polyline, no mesh) the flags stay.
        if (GetVertexCount() > 0) useTextureSet[set] = GetVertexTUUse(set);
        saver.SaveTagBlock(kUseTags[set], &useTextureSet[set], 1);
    }
    return true;
}

bool Kro_DX8_Primitive::LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) {
    if (!Vek_Channel::LoadChannel(loader, group)) return false;
    // Each setting stands alone: a block of the wrong size is skipped with a report.
    auto read = [&](const char* tag, void* dst, size_t size) {
        const std::string what = std::string("Primitive setting ") + tag;
        scene::ReadRecordBlock(loader, this, tag, dst, size, what.c_str());
    };
    auto readBool = [&](const char* tag, bool& flag) {
        uint8_t byte = flag ? 1 : 0;
        read(tag, &byte, 1);
        flag = byte != 0;
    };
    int32_t type = primitiveType;
    read("PRST", &type, 4);
    bool flip = polygonFlip;
    readBool("PRFP", flip);
    for (int set = 0; set < kTextureSets; ++set) {
        VertTUVOffset offsets;
        read(kOffsetTags[set], &offsets, sizeof offsets);
        texOffsets[set] = offsets;
    }
    read("PRTM", mappingType, sizeof mappingType);
    for (int set = 0; set < kTextureSets; ++set) readBool(kUseTags[set], useTextureSet[set]);
    SetPrimitiveType(type);
    SetPolygonFlip(flip);
    CreateShape();
    return true;
}
