#pragma once
// SceneBuilder: makes the channels of one group of a project through the engine, the way an
// editor would: each channel from its type, named, linked and set through its operations. The
// helpers make the value, motion, surface and 3D object channels of the installed libraries.
#include <string>

#include "d3dx8/d3dx8math.h"
#include "morvane/channel_group.h"
#include "morvane/engine_interface.h"
#include "writer/api.h"

class Kro_DX8_ObjectChannel;
class Kro_DX8_ObjectDataChannel;
class Kro_DX8_SurfaceChannel;
class Kro_DX8_MotionChannel;
class Kro_FloatChannel;
class Kro_MatrixChannel;
class Kro_VectorChannel;

class WRITER_API SceneBuilder {
public:
    SceneBuilder(EngineInterface* engine, Vek_ChannelGroup* group) : engine(engine), group(group) {}

    // False once any channel could not be made or linked; `Failure` names the first.
    bool Ok() const { return failure.empty(); }
    const std::string& Failure() const { return failure; }

    // A channel of the type in the group, named; with `children`, its auto-created links filled.
    template <class T = Vek_Channel>
    T* Make(const GUID& type, const char* name, bool children = false) {
        return static_cast<T*>(MakeChannel(type, name, children));
    }
    // Links child to parent's link (appended on a list link).
    void Link(Vek_Channel* parent, Vek_Channel* child, int link);

    Kro_FloatChannel* Float(const char* name, float value);
    Kro_VectorChannel* Vector(const char* name, D3DXVECTOR3 value);
    Kro_MatrixChannel* Matrix(const char* name, const D3DXMATRIX& value);
    Kro_MatrixChannel* Translation(const char* name, float x, float y, float z);
    // A motion channel: size, rotation (radians: about y, about x, about z) and position.
    Kro_DX8_MotionChannel* Motion(const char* name, D3DXVECTOR3 position, D3DXVECTOR3 rotation = {0, 0, 0},
                                  D3DXVECTOR3 size = {1, 1, 1});
    // A surface of the colour drawing the object data.
    Kro_DX8_SurfaceChannel* Surface(const char* name, Vek_Channel* data, D3DCOLORVALUE colour);
    // A 3D object with one surface: placed by `placement` (may be null: the identity), with the
    // offset acting first (may be null).
    Kro_DX8_ObjectChannel* Object(const char* name, Vek_Channel* placement, Vek_Channel* offset,
                                  Kro_DX8_SurfaceChannel* surface);

    EngineInterface* const engine;
    Vek_ChannelGroup* const group;

private:
    Vek_Channel* MakeChannel(const GUID& type, const char* name, bool children);
    void Fail(const std::string& what);

    std::string failure;
};
