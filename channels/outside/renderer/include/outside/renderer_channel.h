#pragma once
// RendererChannel: the interface of the renderer "DX8 3D Render", type
// 8EF1A573-BC82-8713-E6EB-1BF3896BEB44: a channel that draws a list of scene channels (its
// "Objects" list, link 0) in order, once per frame. The lightmap channel only declares a link of
// this type. Callers include this header (target outside_renderer_interface).
//
// Virtual operations: the twelve of Vek_Channel, of which CallChannel calls the CallChannel of
// every linked child in list order (at most once per frame, and not while disabled); then
//   slot 12 GetObjectCount()      children on the list
//   slot 13 SetEnabled(bool)      false: CallChannel draws nothing
//   slot 14 GetEnabled()
// Append, never reorder. The renderer keeps no settings of its own in its file record.
#include "morvane/vek_channel.h"

inline constexpr GUID KRO_RENDERER_GUID = {
    0x8EF1A573, 0xBC82, 0x8713, {0xE6, 0xEB, 0x1B, 0xF3, 0x89, 0x6B, 0xEB, 0x44}};

class RendererChannel : public Vek_Channel {
public:
    static constexpr int kObjectsLink = 0;

    virtual int GetObjectCount() = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool GetEnabled() = 0;
};
