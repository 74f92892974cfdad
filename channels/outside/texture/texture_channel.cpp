// The texture channel: links, settings, registration and file record.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "morvane/engine_interface.h"
#include "morvane/tagged_file.h"
#include "outside/texture_channel.h"
#include "scene/device_channel.h"

namespace {

// The settings block of the file record.
struct StoredSettings {
    // Stored as int32 in file order. The bool fields become 0 or 1 when saved, and any nonzero
    // value reads back as true.
    int32_t desiredWidth, desiredHeight, mipMapLevels, publicTexture, forceARGB, normalMap, normalMapType,
        compression;
};
// LoadChannel reads exactly this many bytes, so the layout must stay 32 bytes for the files to
// match.
static_assert(sizeof(StoredSettings) == 32);

constexpr const char* kSettingsTag = "TXST";
constexpr const char* kBufferTag = "TXBF";
// A 4096 side halves down to 1 in twelve steps: 4096, 2048, and so on to 1, which is 13 levels.
constexpr int kMaxMipMapLevels = 13;  // a full chain of a kMaxSide texture

}  // namespace

// One link, the alpha link, which expects another DX8 Texture.
Kro_DX8_Texture::Kro_DX8_Texture() {
    SetChannelName("DX8 Texture");
    SetChildCreationCount(1);
    ChildCreation alpha;  // a single link for another texture
    std::strncpy(alpha.expected.name, "DX8 Texture", sizeof alpha.expected.name - 1);
    alpha.expected.type = KRO_DX8_TEXTURE_GUID;
    alpha.linkNumber = kAlphaLink;
    std::strncpy(alpha.label, "Alpha Texture", sizeof alpha.label - 1);
    SetChildCreateType(alpha, kAlphaLink);
}

// Called from the destructor, Release runs this class's version even when a derived class
// overrides it.
Kro_DX8_Texture::~Kro_DX8_Texture() { Release(); }

void Kro_DX8_Texture::DoDependencyInit(Vek_List* dependencies) { AddChannelGuidDepend(KRO_DEVICE_USE_GUID, dependencies); }

Vek_Channel* Kro_DX8_Texture::RegistrationChannel() { return deviceChannel; }

// Runs at most once per frame. A pending alpha texture is applied first. A public texture
// registers while it has no entry, so if SetChild answers -1, registration is tried again on the
// next frame.
void Kro_DX8_Texture::CallChannel() {
    if (!CheckRenderCount()) return;
    CheckAplhaRefresh();
    Vek_Channel* registry = RegistrationChannel();
    if (publicTexture && registrationPosition == -1 && registry) registrationPosition = registry->SetChild(this, -1, -1);
}

// The texture is in the managed pool: it survives a reset of its device.
void Kro_DX8_Texture::InvalidateDeviceObjects() {}

void Kro_DX8_Texture::InvalidateDirectGraphics() {
    DropTexture();  // its device goes
    Kro_DX8_D3DDeviceUse::InvalidateDirectGraphics();
}

// Releases only the Direct3D texture; the buffer, its size and the settings stay.
void Kro_DX8_Texture::DropTexture() {
    if (texture) texture->Release();
    texture = nullptr;
}

// GetDevice adds a reference, which is released at once because only the pointer is compared. If
// GetDevice fails, owner stays null and the texture is dropped, the same as when there is no
// current device or the devices differ.
IDirect3DTexture8* Kro_DX8_Texture::CurrentTexture() {
    if (!texture) return nullptr;
    IDirect3DDevice8* current = deviceChannel ? deviceChannel->GetDirect3dDevice() : nullptr;
    IDirect3DDevice8* owner = nullptr;
    if (SUCCEEDED(texture->GetDevice(&owner)) && owner) owner->Release();
    if (!current || owner != current) DropTexture();  // made on a device that was replaced
    return texture;
}

void Kro_DX8_Texture::Release() {
    DropTexture();
    FreeBuffer();
}

void Kro_DX8_Texture::FreeBuffer() {
    std::free(textureBuffer);
    textureBuffer = nullptr;
    bufferSize = 0;
}

// Checks and copies into a new allocation before freeing the old buffer, so a failed call leaves
// the old buffer intact. A size of 0 empties the buffer. Clearing imageUnreadable lets the new
// image be tried. The Direct3D texture is not touched here.
bool Kro_DX8_Texture::SetBuffer(const void* data, unsigned long size) {
    if (size > kMaxBufferSize || (size > 0 && !data)) return false;
    unsigned char* copy = nullptr;
    if (size > 0) {
        copy = static_cast<unsigned char*>(std::malloc(size));
        if (!copy) return false;
        std::memcpy(copy, data, size);
    }
    FreeBuffer();
    textureBuffer = copy;
    bufferSize = size;
    imageUnreadable = false;
    return true;
}

unsigned char* Kro_DX8_Texture::GetTextureBuffer() { return textureBuffer; }
unsigned long Kro_DX8_Texture::GetBufferSize() { return bufferSize; }

int Kro_DX8_Texture::SetChild(Vek_Channel* child, int targetChannel, int targetChildTypeNr) {
    int entry = Vek_Channel::SetChild(child, targetChannel, targetChildTypeNr);
    // The refresh is marked only when the child actually landed on the alpha link, checked after
    // the base call by asking which child that link now holds.
    if (entry >= 0 && child && GetChild(kAlphaLink) == child) alphaRefresh = true;
    return entry;
}

// The mark stays set until AddAplhaTexture succeeds. It is therefore retried on each frame's
// CallChannel, for example while the alpha texture has no Direct3D texture yet.
void Kro_DX8_Texture::CheckAplhaRefresh() {
    if (!alphaRefresh) return;
    auto* alpha = GetChildOfType<Kro_DX8_Texture>(kAlphaLink, KRO_DX8_TEXTURE_GUID);
    if (alpha && AddAplhaTexture(alpha)) alphaRefresh = false;
}

// Clamped: -3 gives 0 (a full chain) and 20 gives 13. For the desired sides, 0 gives 1 and 5000
// gives 4096.
void Kro_DX8_Texture::SetMipMapLevels(int levels) { mipMapLevels = std::clamp(levels, 0, kMaxMipMapLevels); }
int Kro_DX8_Texture::GetMipMapLevels() { return mipMapLevels; }
void Kro_DX8_Texture::SetDesiredHeight(int height) { desiredHeight = std::clamp(height, 1, kMaxSide); }
void Kro_DX8_Texture::SetDesiredWidth(int width) { desiredWidth = std::clamp(width, 1, kMaxSide); }
int Kro_DX8_Texture::GetDesiredHeight() { return desiredHeight; }
int Kro_DX8_Texture::GetDesiredWidth() { return desiredWidth; }
bool Kro_DX8_Texture::GetIfPublicTexture() { return publicTexture; }
void Kro_DX8_Texture::SetIfPublicTexture(bool isPublic) { publicTexture = isPublic; }
void Kro_DX8_Texture::SetForceARGB(bool force) { forceARGB = force; }
void Kro_DX8_Texture::SetIsNormalMap(bool isNormalMap) { normalMap = isNormalMap; }
bool Kro_DX8_Texture::GetIsNormalMap() { return normalMap; }
void Kro_DX8_Texture::SetNormalMapType(int type) { normalMapType = type; }
int Kro_DX8_Texture::GetNormalMapType() { return normalMapType; }
void Kro_DX8_Texture::SetUseTextureCompression(bool use) { textureCompression = use; }
bool Kro_DX8_Texture::GetUseTextureCompression() { return textureCompression; }

// The buffer block is written only when there is a buffer. Loading a record without one leaves the
// channel's buffer as it was.
bool Kro_DX8_Texture::SaveChannel(VekFileSaver& saver) {
    if (!Kro_DX8_D3DDeviceUse::SaveChannel(saver)) return false;
    StoredSettings s{desiredWidth, desiredHeight, mipMapLevels, publicTexture, forceARGB, normalMap, normalMapType,
                     textureCompression};
    saver.SaveTagBlock(kSettingsTag, &s, sizeof s);
    if (bufferSize > 0) saver.SaveTagBlock(kBufferTag, textureBuffer, bufferSize);
    return true;
}

bool Kro_DX8_Texture::LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) {
    if (!Kro_DX8_D3DDeviceUse::LoadChannel(loader, group)) return false;
    StoredSettings s{};
    // File values go through the setters, so the same clamps apply to them. The normal-map type is
    // taken as it is.
    if (loader.NextTag(kSettingsTag)) {
        if (loader.ReadExact(&s, sizeof s)) {
            SetDesiredWidth(s.desiredWidth);
            SetDesiredHeight(s.desiredHeight);
            SetMipMapLevels(s.mipMapLevels);
            publicTexture = s.publicTexture != 0;
            forceARGB = s.forceARGB != 0;
            normalMap = s.normalMap != 0;
            normalMapType = s.normalMapType;
            textureCompression = s.compression != 0;
        } else if (engine) {
            engine->showErrorMessage("Texture settings of the wrong size ignored in channel", GetChannelName());
        }
    }
    if (loader.NextTag(kBufferTag)) {
        unsigned long size = loader.GetSizeDataBlock(false);
        // The size is checked before anything is allocated. A size beyond the bound, or beyond the
        // bytes left in the file, is skipped instead of read.
        if (size > kMaxBufferSize || size > loader.GetRemainingSize()) {
            if (engine) engine->showErrorMessage("Texture image too large or damaged in channel", GetChannelName());
            loader.SkipBlock();
        } else {
            std::vector<unsigned char> bytes(size);
            loader.ReadBlock(bytes.data(), bytes.size());
            SetBuffer(bytes.data(), size);
            DropTexture();  // made again from the loaded image on first use
        }
    }
    return true;
}
