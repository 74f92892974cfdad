/*
 * Declares the Direct3D 8 capability record, with its layout checked at compile time, and the flag
 * masks a caller tests against its fields with a bitwise AND, e.g. (caps.RasterCaps &
 * D3DPRASTERCAPS_ZTEST) != 0.
 */
#pragma once
// Device capabilities and the capability bits this device reports.
#include "d3d8/resource_types.h"

struct D3DCAPS8 {
    D3DDEVTYPE DeviceType;
    UINT AdapterOrdinal;
    DWORD Caps;
    DWORD Caps2;
    DWORD Caps3;
    DWORD PresentationIntervals;
    DWORD CursorCaps;
    DWORD DevCaps;
    DWORD PrimitiveMiscCaps;
    DWORD RasterCaps;
    DWORD ZCmpCaps;
    DWORD SrcBlendCaps;
    DWORD DestBlendCaps;
    DWORD AlphaCmpCaps;
    DWORD ShadeCaps;
    DWORD TextureCaps;
    DWORD TextureFilterCaps;
    DWORD CubeTextureFilterCaps;
    DWORD VolumeTextureFilterCaps;
    DWORD TextureAddressCaps;
    DWORD VolumeTextureAddressCaps;
    DWORD LineCaps;
    DWORD MaxTextureWidth;
    DWORD MaxTextureHeight;
    DWORD MaxVolumeExtent;
    DWORD MaxTextureRepeat;
    DWORD MaxTextureAspectRatio;
    DWORD MaxAnisotropy;
    float MaxVertexW;
    float GuardBandLeft;
    float GuardBandTop;
    float GuardBandRight;
    float GuardBandBottom;
    float ExtentsAdjust;
    DWORD StencilCaps;
    DWORD FVFCaps;
    DWORD TextureOpCaps;
    DWORD MaxTextureBlendStages;
    DWORD MaxSimultaneousTextures;
    DWORD VertexProcessingCaps;
    DWORD MaxActiveLights;
    DWORD MaxUserClipPlanes;
    DWORD MaxVertexBlendMatrices;
    DWORD MaxVertexBlendMatrixIndex;
    float MaxPointSize;
    DWORD MaxPrimitiveCount;
    DWORD MaxVertexIndex;
    DWORD MaxStreams;
    DWORD MaxStreamStride;
    DWORD VertexShaderVersion;
    DWORD MaxVertexShaderConst;
    DWORD PixelShaderVersion;
    float MaxPixelShaderValue;
};
// Fifty-three members of four bytes each make 212. A member of another width, or any padding,
// breaks the build, so adding or removing a member means changing this figure too.
static_assert(sizeof(D3DCAPS8) == 212);

// The prefixes follow Direct3D 8's convention: DEVCAPS for DevCaps, PMISCCAPS for
// PrimitiveMiscCaps, PRASTERCAPS for RasterCaps, PSHADECAPS for ShadeCaps, PTEXTURECAPS for
// TextureCaps, PTFILTERCAPS for the filter fields, PTADDRESSCAPS for the address fields and
// VTXPCAPS for VertexProcessingCaps.
constexpr DWORD D3DDEVCAPS_DRAWPRIMTLVERTEX = 0x00000400;
constexpr DWORD D3DDEVCAPS_TEXTUREVIDEOMEMORY = 0x00000200;
constexpr DWORD D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x00010000;
constexpr DWORD D3DDEVCAPS_HWRASTERIZATION = 0x00080000;

constexpr DWORD D3DPMISCCAPS_MASKZ = 0x002;
constexpr DWORD D3DPMISCCAPS_CULLNONE = 0x010;
constexpr DWORD D3DPMISCCAPS_CULLCW = 0x020;
constexpr DWORD D3DPMISCCAPS_CULLCCW = 0x040;

constexpr DWORD D3DPRASTERCAPS_ZTEST = 0x00000010;
constexpr DWORD D3DPRASTERCAPS_FOGVERTEX = 0x00000080;
constexpr DWORD D3DPRASTERCAPS_FOGTABLE = 0x00000100;
constexpr DWORD D3DPRASTERCAPS_ZFOG = 0x00200000;

constexpr DWORD D3DPSHADECAPS_COLORGOURAUDRGB = 0x00000008;
constexpr DWORD D3DPSHADECAPS_SPECULARGOURAUDRGB = 0x00000200;
constexpr DWORD D3DPSHADECAPS_ALPHAGOURAUDBLEND = 0x00004000;
constexpr DWORD D3DPSHADECAPS_FOGGOURAUD = 0x00080000;

constexpr DWORD D3DPTEXTURECAPS_PERSPECTIVE = 0x00000001;
constexpr DWORD D3DPTEXTURECAPS_ALPHA = 0x00000004;
constexpr DWORD D3DPTEXTURECAPS_PROJECTED = 0x00000400;

// Point and linear come in pairs for minification, mip and magnification; the same masks serve
// TextureFilterCaps, CubeTextureFilterCaps and VolumeTextureFilterCaps.
constexpr DWORD D3DPTFILTERCAPS_MINFPOINT = 0x00000100;
constexpr DWORD D3DPTFILTERCAPS_MINFLINEAR = 0x00000200;
constexpr DWORD D3DPTFILTERCAPS_MIPFPOINT = 0x00010000;
constexpr DWORD D3DPTFILTERCAPS_MIPFLINEAR = 0x00020000;
constexpr DWORD D3DPTFILTERCAPS_MAGFPOINT = 0x01000000;
constexpr DWORD D3DPTFILTERCAPS_MAGFLINEAR = 0x02000000;

constexpr DWORD D3DPTADDRESSCAPS_WRAP = 0x01;
constexpr DWORD D3DPTADDRESSCAPS_MIRROR = 0x02;
constexpr DWORD D3DPTADDRESSCAPS_CLAMP = 0x04;
constexpr DWORD D3DPTADDRESSCAPS_BORDER = 0x08;

constexpr DWORD D3DVTXPCAPS_TEXGEN = 0x01;
constexpr DWORD D3DVTXPCAPS_MATERIALSOURCE7 = 0x02;
constexpr DWORD D3DVTXPCAPS_DIRECTIONALLIGHTS = 0x08;
constexpr DWORD D3DVTXPCAPS_POSITIONALLIGHTS = 0x10;
constexpr DWORD D3DVTXPCAPS_LOCALVIEWER = 0x20;

// Not a single flag but the low 16 bits of FVFCaps, which hold the number of texture coordinate
// sets; read it as caps.FVFCaps & D3DFVFCAPS_TEXCOORDCOUNTMASK.
constexpr DWORD D3DFVFCAPS_TEXCOORDCOUNTMASK = 0xFFFF;
