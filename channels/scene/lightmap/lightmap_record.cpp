// The lightmap channel's file record (after the texture channel's).
#include "lightmap_calculator.h"
#include "morvane/engine_interface.h"
#include "morvane/tagged_file.h"
#include "scene/lightmap_channel.h"
#include "scene/record_blocks.h"

namespace {

constexpr const char* kCoordSetTag = "TLTL";
constexpr const char* kFlagTag = "TLSS";  // use overbright first, soft shadows second
constexpr const char* kSurfaceTag = "TLSN";
constexpr const char* kShadowTag = "TLUS";
constexpr const char* kAntiAliasTag = "TLAM";
constexpr const char* kRadiusTag = "TLSR";
constexpr const char* kLightingTag = "TLUL";

// A flag is stored as one byte, 1 or 0.
void SaveBool(VekFileSaver& saver, const char* tag, bool value) {
    const uint8_t byte = value ? 1 : 0;
    saver.SaveTagBlock(tag, &byte, 1);
}

// The setting under the tag when the tag is next (a block of another size is skipped with a
// report). True when the value was read.
bool ReadSetting(VekIntakor& loader, Vek_Channel* channel, const char* tag, void* value, size_t size) {
    return scene::ReadRecordBlock(loader, channel, tag, value, size, "Lightmap setting");
}

// Any non-zero byte reads as true; when the block is not read, the flag keeps its prior value.
bool ReadBool(VekIntakor& loader, Vek_Channel* channel, const char* tag, bool* value) {
    uint8_t byte = 0;
    if (!ReadSetting(loader, channel, tag, &byte, 1)) return false;
    *value = byte != 0;
    return true;
}

}  // namespace

// The base record comes first, then each setting in the order LoadChannel reads them, since a
// block is read only when its tag is next. The integers and the radius are written as four raw
// bytes, and the two flags under one tag are told apart only by position.
bool Kro_DX8_TextureShadow::SaveChannel(VekFileSaver& saver) {
    BringImageUpToDate();  // the record holds the last bake
    if (!Kro_DX8_Texture::SaveChannel(saver)) return false;
    saver.SaveTagBlock(kCoordSetTag, &textureCoordSet, 4);
    SaveBool(saver, kFlagTag, useOverbright);
    saver.SaveTagBlock(kSurfaceTag, &shadowSurfaceNr, 4);
    SaveBool(saver, kShadowTag, useShadow);
    saver.SaveTagBlock(kAntiAliasTag, &antiAliasMode, 4);
    SaveBool(saver, kFlagTag, softUseShadows);
    saver.SaveTagBlock(kRadiusTag, &softShadowRadius, 4);
    return true;
}

// A failed base record stops the load; each setting after it is optional.
bool Kro_DX8_TextureShadow::LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) {
    if (!Kro_DX8_Texture::LoadChannel(loader, group)) return false;
    ReadSetting(loader, this, kCoordSetTag, &textureCoordSet, 4);
    ReadBool(loader, this, kFlagTag, &useOverbright);
    ReadSetting(loader, this, kSurfaceTag, &shadowSurfaceNr, 4);
    ReadBool(loader, this, kShadowTag, &useShadow);
    ReadSetting(loader, this, kAntiAliasTag, &antiAliasMode, 4);
    ReadBool(loader, this, kFlagTag, &softUseShadows);
    ReadSetting(loader, this, kRadiusTag, &softShadowRadius, 4);
    ReadBool(loader, this, kLightingTag, &useLighting);

    // GetBufferSize brings the image up to date first; when the record left no image, the test
    // pattern fills the buffer and the texture.
    if (GetBufferSize() < 1) ShowTestPattern();
    Vek_Channel* registry = RegistrationChannel();
    // The -1 guard keeps the texture from being registered twice.
    if (registrationPosition == -1 && registry) registrationPosition = registry->SetChild(this, -1, -1);
    return true;
}
