#pragma once
// RendererChannel: the interface of the renderer "DX8 3D Render", type
// 8EF1A573-BC82-8713-E6EB-1BF3896BEB44: a channel that draws a frame of a list of scene channels
// (its "Objects" list, link 0), once per frame. The lightmap channel only declares a link of
// this type. Callers include this header (target outside_renderer_interface).
//
// The frame: CallChannel (at most once per frame, and not while disabled) begins a scene on the
// device of the unique device channel, clears the target to kClearColor and the depth
// buffer to 1, calls the CallChannel of every linked child in list order, ends the scene and
// presents it to the device channel's present window. A renderer called while a scene is already
// begun (a renderer below another one), or while there is no device, only calls its children.
//
// Virtual operations: the twelve of Vek_Channel, then
//   slot 12 GetObjectCount()      children on the list
//   slot 13 SetEnabled(bool)      false: CallChannel draws nothing
//   slot 14 GetEnabled()
// Append, never reorder. The renderer keeps no settings of its own in its file record.
#include <cstdint>

#include "morvane/vek_channel.h"

inline constexpr GUID KRO_RENDERER_GUID = {
    0x8EF1A573, 0xBC82, 0x8713, {0xE6, 0xEB, 0x1B, 0xF3, 0x89, 0x6B, 0xEB, 0x44}};

class RendererChannel : public Vek_Channel {
public:
    static constexpr int kObjectsLink = 0;

    virtual int GetObjectCount() = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool GetEnabled() = 0;

    // The colour the frame is cleared to (0xAARRGGBB).
    static constexpr uint32_t kClearColor = 0xFF5A6E88u;
};
