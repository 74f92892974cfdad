#pragma once
// Kro_DX8_Texture: the texture channel "DX8 Texture", type D32C77AE-B81E-5AEF-A022-CA7877572963.
// It holds an image (the texture buffer: the bytes of a 24- or 32-bit BMP file) and the Direct3D
// texture made from it, and binds that texture to texture stages. It is a channel class other
// libraries derive from (the lightmap): they link against this library (target outside_texture),
// include this header and use the protected fields below; other channels call it by slot.
//
// Slots: the twelve of Vek_Channel, InvalidateDeviceObjects (12) and InvalidateDirectGraphics
// (13) of Kro_DX8_D3DDeviceUse, then this class's from Release (14) to GetUseTextureCompression
// (48), in the order declared below. Append, never reorder.
//
// The Direct3D texture (always D3DFMT_A8R8G8B8, managed pool) is made from the buffer by
// RestoreTexture: the BMP's size and pixels (alpha 255), or, without a buffer, a black texture of
// the desired size (32 × 32 at first). What is written through LockTexture lasts until the
// texture is made again; the buffer stays the texture's source. Being managed, the texture
// survives a reset of its device (InvalidateDeviceObjects keeps it); it is released when the
// device channel goes (InvalidateDirectGraphics) and, on next use, when the device it was made on
// has been replaced. SetTexture and GetTexture make it again when needed.
//
// Registration: a public texture lists itself under the registration channel (the device
// channel, whose "Textures" link holds the device users) when it is called; registrationPosition
// is the entry it got there, -1 while not registered.
//
// File record: the device-use base's record (the channel base record), then
//   "TXST"  32 bytes: desired width, desired height, mip-map levels, public, force ARGB,
//           normal map, normal-map type, compression (int32 each)
//   "TXBF"  the texture buffer (when there is one; at most kMaxBufferSize bytes)
// Loading takes each tag when it is next; a settings block of another size, or a buffer beyond
// the bound, is reported and skipped. A loaded buffer is made into a texture on first use.
#include <cstdint>

#include "d3d8/d3d8.h"
#include "outside/device_use.h"

#ifndef KRO_TEXTURE_API
#define KRO_TEXTURE_API __attribute__((visibility("default")))
#endif

inline constexpr GUID KRO_DX8_TEXTURE_GUID = {
    0xD32C77AE, 0xB81E, 0x5AEF, {0xA0, 0x22, 0xCA, 0x78, 0x77, 0x57, 0x29, 0x63}};

class KRO_TEXTURE_API Kro_DX8_Texture : public Kro_DX8_D3DDeviceUse {
public:
    // The largest image buffer a file or a caller may give, and the largest side of a texture.
    static constexpr unsigned long kMaxBufferSize = 64ul << 20;
    static constexpr int kMaxSide = 4096;
    static constexpr int kDefaultSide = 32;
    // Link 0 "Alpha Texture": a texture whose image gives this one's alpha (AddAplhaTexture).
    static constexpr int kAlphaLink = 0;

    Kro_DX8_Texture();
    ~Kro_DX8_Texture() override;

    // Registers a public texture (see Registration).
    void CallChannel() override;
    bool SaveChannel(VekFileSaver& saver) override;
    bool LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) override;
    // Declares the device-use type.
    void DoDependencyInit(Vek_List* dependencies) override;
    // Keeps the managed texture: it outlives a reset.
    void InvalidateDeviceObjects() override;
    // Releases the Direct3D texture (the buffer stays), then forgets the device channel.
    void InvalidateDirectGraphics() override;

    // Slot 14: releases the Direct3D texture and frees the buffer.
    virtual void Release();
    // Slot 15: binds the texture to a stage (made first when needed); nothing without a device.
    virtual void SetTexture(int stage);
    // Slot 16: reads a BMP file into the buffer and makes the texture; false when unreadable.
    virtual bool LoadTextureFromFile(const char* path);
    // Slot 17: makes the texture from a BMP image in memory; the buffer is not kept.
    virtual bool LoadTextureFromMemory(const void* data, unsigned long size);
    // Slot 18: copies the image into the buffer and makes the texture from it.
    virtual bool LoadTextureFromMemoryAndCopyBuffer(const void* data, unsigned long size);
    // Slots 19, 20: mip-map levels of the next texture made (0: a full chain).
    virtual void SetMipMapLevels(int levels);
    virtual int GetMipMapLevels();
    // Slot 21: the description of a level of the texture (made first when needed); all zero
    // without one.
    virtual D3DSURFACE_DESC GetTextureDescription(int level);
    // Slots 22, 23: lock and unlock a level of the texture.
    virtual bool LockTexture(int level, D3DLOCKED_RECT* out);
    virtual void UnlockTexture(int level);
    // Slot 24: true while a Direct3D texture exists.
    virtual bool GetIfValidTexture();
    // Slots 25 to 28: the size of a texture made without an image (1 to kMaxSide).
    virtual void SetDesiredHeight(int height);
    virtual void SetDesiredWidth(int width);
    virtual int GetDesiredHeight();
    virtual int GetDesiredWidth();
    // Slot 29: makes the Direct3D texture again from the buffer (see above); false without a
    // device or when the buffer is not an image this channel reads.
    virtual bool RestoreTexture();
    // Slot 30: makes the texture a smaller copy (nearest texel) of itself of the given size.
    virtual bool CreateTumbNailTexture(int width, int height);
    // Slot 31: takes the alpha of each texel from the brightness of the alpha texture's texel
    // (sampled at the same relative place); false when either has no texture.
    virtual bool AddAplhaTexture(Kro_DX8_Texture* alpha);
    // Slot 32: links a child (Vek_Channel::SetChild); a texture on the alpha link marks the alpha
    // for a refresh at the next call.
    virtual int SetChild(Vek_Channel* child, int targetChannel, int targetChildTypeNr);
    // Slot 33: copies this texture's level 0 into the target's (scaled, nearest texel).
    virtual bool CopyOurselvesIntoTexture(Kro_DX8_Texture* target);
    // Slot 34: applies the linked alpha texture when it was marked for a refresh.
    virtual void CheckAplhaRefresh();
    // Slot 35: fills level 0 with one colour (0xAARRGGBB).
    virtual void ClearTexture(unsigned long color);
    // Slots 36, 37.
    virtual bool GetIfPublicTexture();
    virtual void SetIfPublicTexture(bool isPublic);
    // Slot 38: kept for the file; every texture of this channel is A8R8G8B8.
    virtual void SetForceARGB(bool force);
    // Slot 39: the Direct3D texture (made first when needed), or null.
    virtual IDirect3DTexture8* GetTexture();
    // Slots 40 to 44: normal maps. CreateNormalMap turns level 0 into a normal map of its
    // brightness (type 0: tangent space, x in red, y in green, z in blue; type 1: the same with
    // the height in alpha).
    virtual void SetIsNormalMap(bool isNormalMap);
    virtual bool GetIsNormalMap();
    virtual void SetNormalMapType(int type);
    virtual int GetNormalMapType();
    virtual bool CreateNormalMap();
    // Slots 45, 46: the texture buffer and its size (null and 0 without one).
    virtual unsigned char* GetTextureBuffer();
    virtual unsigned long GetBufferSize();
    // Slots 47, 48: kept for the file; textures are not compressed.
    virtual void SetUseTextureCompression(bool use);
    virtual bool GetUseTextureCompression();

protected:
    // The registration channel: the device channel (null while there is none).
    Vek_Channel* RegistrationChannel();
    // Replaces the buffer by a copy of `size` bytes (false beyond kMaxBufferSize).
    bool SetBuffer(const void* data, unsigned long size);
    void FreeBuffer();
    // Releases the Direct3D texture.
    void DropTexture();
    // The Direct3D texture when it was made on the current device (one made on a device since
    // replaced is released first), else null. Never makes one.
    IDirect3DTexture8* CurrentTexture();

    IDirect3DTexture8* texture = nullptr;
    int32_t registrationPosition = -1;
    unsigned char* textureBuffer = nullptr;
    unsigned long bufferSize = 0;
    int32_t desiredWidth = kDefaultSide;
    int32_t desiredHeight = kDefaultSide;
    int32_t mipMapLevels = 1;
    bool publicTexture = false;
    bool forceARGB = true;
    bool normalMap = false;
    int32_t normalMapType = 0;
    bool textureCompression = false;
    bool alphaRefresh = false;
    // The kept image is not one this channel reads: reported once, and not tried again until
    // another image is kept.
    bool imageUnreadable = false;

private:
    // Makes the texture from an image; false when it is not one this channel reads.
    bool MakeTextureFromImage(const unsigned char* data, unsigned long size);
};
