// The 3D object channel's file record.
#include "morvane/engine_interface.h"
#include "morvane/tagged_file.h"
#include "scene/object_channel.h"
#include "scene/record_blocks.h"

// SaveChannel writes the base record, then the culling flag as one byte and the local box corners
// as two 12-byte blocks; only a failed base save returns false.
bool Kro_DX8_ObjectChannel::SaveChannel(VekFileSaver& saver) {
    if (!Vek_Channel::SaveChannel(saver)) return false;
    const uint8_t culling = useFullObjectCulling ? 1 : 0;
    saver.SaveTagBlock("OBUC", &culling, 1);
    // The 12 bytes from localMin.x are the vector's three floats x, y and z.
    saver.SaveTagBlock("OBMI", &localMin.x, 12);
    saver.SaveTagBlock("OBMA", &localMax.x, 12);
    return true;
}

bool Kro_DX8_ObjectChannel::LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) {
    if (!Vek_Channel::LoadChannel(loader, group)) return false;
    // Each read passes a description such as "3D object setting OBMI" to ReadRecordBlock for its
    // reports.
    auto read = [&](const char* tag, void* dst, size_t size) {
        const std::string what = std::string("3D object setting ") + tag;
        scene::ReadRecordBlock(loader, this, tag, dst, size, what.c_str());
    };
    // The byte starts from the current flag, so the flag keeps its value whenever the read leaves
    // the byte unwritten.
    uint8_t culling = useFullObjectCulling ? 1 : 0;
    read("OBUC", &culling, 1);
    // Any nonzero stored byte counts as true.
    useFullObjectCulling = culling != 0;
    read("OBMI", &localMin.x, 12);
    read("OBMA", &localMax.x, 12);
    return true;
}
