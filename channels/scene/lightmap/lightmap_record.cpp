// The lightmap channel's file record (after the texture channel's).
#include "lightmap_calculator.h"
#include "morvane/engine_interface.h"
#include "morvane/tagged_file.h"
#include "scene/lightmap_channel.h"

namespace {

constexpr const char* kCoordSetTag = "TLTL";
constexpr const char* kFlagTag = "TLSS";  // use overbright first, soft shadows second
constexpr const char* kSurfaceTag = "TLSN";
constexpr const char* kShadowTag = "TLUS";
constexpr const char* kAntiAliasTag = "TLAM";
constexpr const char* kRadiusTag = "TLSR";
constexpr const char* kLightingTag = "TLUL";

void SaveBool(VekFileSaver& saver, const char* tag, bool value) {
    const uint8_t byte = value ? 1 : 0;
    saver.SaveTagBlock(tag, &byte, 1);
}

// Reads a block of exactly `size` bytes under the tag when the tag is next; a block of another
// size is skipped with a report. True when the value was read.
bool ReadSetting(VekIntakor& loader, EngineInterface* engine, const char* tag, void* value, size_t size,
                 const char* channelName) {
    if (!loader.NextTag(tag)) return false;
    if (loader.ReadExact(value, size)) return true;
    if (engine) engine->showErrorMessage("Lightmap setting of the wrong size ignored in channel", channelName);
    return false;
}

bool ReadBool(VekIntakor& loader, EngineInterface* engine, const char* tag, bool* value, const char* channelName) {
    uint8_t byte = 0;
    if (!ReadSetting(loader, engine, tag, &byte, 1, channelName)) return false;
    *value = byte != 0;
    return true;
}

}  // namespace

bool Kro_DX8_TextureShadow::SaveChannel(VekFileSaver& saver) {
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

bool Kro_DX8_TextureShadow::LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) {
    if (!Kro_DX8_Texture::LoadChannel(loader, group)) return false;
    const char* name = GetChannelName();
    ReadSetting(loader, engine, kCoordSetTag, &textureCoordSet, 4, name);
    ReadBool(loader, engine, kFlagTag, &useOverbright, name);
    ReadSetting(loader, engine, kSurfaceTag, &shadowSurfaceNr, 4, name);
    ReadBool(loader, engine, kShadowTag, &useShadow, name);
    ReadSetting(loader, engine, kAntiAliasTag, &antiAliasMode, 4, name);
    ReadBool(loader, engine, kFlagTag, &softUseShadows, name);
    ReadSetting(loader, engine, kRadiusTag, &softShadowRadius, 4, name);
    ReadBool(loader, engine, kLightingTag, &useLighting, name);

    if (GetBufferSize() < 1) ShowTestPattern();
    Vek_Channel* registry = RegistrationChannel();
    if (registrationPosition == -1 && registry) registrationPosition = registry->SetChild(this, -1, -1);
    return true;
}
