// The start group of the sample: a frame drawn by the renderer, seen by a camera that circles the
// scene, lit by a sun, a lamp and an alarm spot light; a lightmapped ground with a pillar's shadow
// that the falling primitives land on; a pendulum swinging through a box that switches the alarm
// on; the frame number and time as text; and the props group's renderer, reached by a public call.
// The ODE World steps at a fixed rate, set by the sample's own world settings channel.
#include <cmath>
#include <cstdio>
#include <vector>

#include "logic/matrix_operator.h"
#include "logic/value_operator.h"
#include "morvane/channel_internal.h"
#include "morvane/public_call.h"
#include "outside/float_channel.h"
#include "outside/matrix_channel.h"
#include "outside/octree_channel.h"
#include "outside/renderer_channel.h"
#include "outside/surface_channel.h"
#include "outside/text_channel.h"
#include "outside/vector_channel.h"
#include "physics/collision_box_check.h"
#include "physics/collision_object.h"
#include "physics/ode_body.h"
#include "physics/ode_joint.h"
#include "sample/world_settings.h"
#include "sample_scenes.h"
#include "scene/camera_channel.h"
#include "scene/light_channel.h"
#include "scene/lightmap_channel.h"
#include "scene/motion_channel.h"
#include "scene/object_channel.h"
#include "scene/object_data_channel.h"
#include "scene/primitive_channel.h"
#include "scene/text_output_channel.h"

namespace {

constexpr float kPi = 3.14159265f;
// The ground: a square grid of cells around the origin at height 0.
constexpr int kGroundCells = 32;
constexpr float kGroundSize = 16.0f;
constexpr int kLightmapSize = 128;
// The alarm's cone while it is off: not quite closed, as a spot's cone may not be narrower than
// its inner cone.
constexpr float kAlarmClosed = 0.002f;
// Steps of the ODE World per second of frame time. A frame of any length is taken in steps of
// this size, so bodies fall as far in one step on a slow machine as on a fast one and land on
// the ground's triangles instead of passing through them in one long step.
constexpr int kWorldStepsPerSecond = 100;

// Seconds in one frame unit of the time base.
constexpr float kSecondsPerFrameUnit = 0.04f;
// The approach rate of the clocks, per frame unit: a frame of up to 1 / kClockRate frame units
// (40 s, the longest step the player takes) is counted whole.
constexpr float kClockRate = 0.001f;
// The camera's turn about the scene, radians per second of frame time.
constexpr float kCameraTurnPerSecond = 0.1f;

using Light = Kro_DX8_LightInstanceChannel;

D3DXMATRIX Scaling(float x, float y, float z, float turnX = 0.0f) {
    D3DXMATRIX s, r;
    D3DXMatrixScaling(&s, x, y, z);
    D3DXMatrixRotationX(&r, turnX);
    return s * r;
}

// The grid mesh of the ground, facing up, its first texture-coordinate set over the whole grid.
Kro_DX8_ObjectDataChannel* GroundMesh(SceneBuilder& b) {
    auto* mesh = b.Make<Kro_DX8_ObjectDataChannel>(KRO_OBJECT_DATA_CHANNEL_GUID, "Ground mesh");
    if (!mesh) return nullptr;
    const int side = kGroundCells + 1;
    mesh->SetVertexCount(side * side);
    for (int z = 0; z < side; ++z)
        for (int x = 0; x < side; ++x) {
            const int i = z * side + x;
            const float u = static_cast<float>(x) / kGroundCells, v = static_cast<float>(z) / kGroundCells;
            mesh->SetVertexPosition(D3DXVECTOR3((u - 0.5f) * kGroundSize, 0.0f, (v - 0.5f) * kGroundSize), i);
            mesh->SetVertexNormal(D3DXVECTOR3(0.0f, 1.0f, 0.0f), i);
            mesh->SetVertexTUCoord(0, D3DXVECTOR2(u, v), i);
        }
    mesh->SetIndexCount(kGroundCells * kGroundCells * 6);
    int at = 0;
    for (int z = 0; z < kGroundCells; ++z)
        for (int x = 0; x < kGroundCells; ++x) {
            const auto a = static_cast<unsigned short>(z * side + x);  // corners clockwise seen from above
            const auto c = static_cast<unsigned short>(a + side + 1);
            for (unsigned short index : {a, c, static_cast<unsigned short>(a + 1), a, static_cast<unsigned short>(a + side), c})
                mesh->SetIndex(index, at++);
        }
    return mesh;
}

Kro_DX8_Primitive* Primitive(SceneBuilder& b, const char* name, int type) {
    auto* p = b.Make<Kro_DX8_Primitive>(KRO_PRIMITIVE_CHANNEL_GUID, name);
    if (p) p->SetPrimitiveType(type);
    return p;
}

ODE_GeometryItem Shape(uint8_t type, D3DXVECTOR3 size, float radius, float mass) {
    ODE_GeometryItem shape;
    shape.shapeType = type;
    shape.size = size;
    shape.radius = radius;
    shape.massValue = mass;
    shape.bounce = 0.2f;
    return shape;
}

Kro_ODE_BodyCollision* Body(SceneBuilder& b, const std::string& name, D3DXVECTOR3 start, float yaw,
                            const ODE_GeometryItem* shape) {
    auto* body = b.Make<Kro_ODE_BodyCollision>(KRO_ODE_BODY_GUID, name.c_str());
    if (!body) return nullptr;
    D3DXMATRIX turn, at;
    D3DXMatrixRotationY(&turn, yaw);
    D3DXMatrixTranslation(&at, start.x, start.y, start.z);
    b.Link(body, b.Matrix((name + " start").c_str(), turn * at), 0);
    if (shape) body->SetGeometryItem(*shape, 0);
    return body;
}

struct Drop {
    const char* name;
    int type;
    D3DXMATRIX meshOffset;  // the mesh into the shape's frame
    ODE_GeometryItem shape;
    D3DXVECTOR3 start;
    float yaw;
    D3DCOLORVALUE colour;
};

Light* MakeLight(SceneBuilder& b, const char* name, int kind, Vek_Channel* placement, D3DXVECTOR3 diffuse,
                 D3DXVECTOR3 ambient = {0, 0, 0}) {
    auto* light = b.Make<Light>(KRO_DX8_LIGHT_GUID, name);
    if (!light) return nullptr;
    b.Link(light, placement, Light::kPlacement);
    light->SetLightType(kind);
    light->SetVectorValue(Light::kDiffuse, diffuse);
    light->SetVectorValue(Light::kSpecular, D3DXVECTOR3(0, 0, 0));
    light->SetVectorValue(Light::kAmbient, ambient);
    return light;
}

template <class T>
T* Operator(SceneBuilder& b, const GUID& type, const char* name, int operation, std::vector<Vek_Channel*> operands) {
    auto* op = b.Make<T>(type, name);
    if (!op) return nullptr;
    op->SetOperationType(operation);
    for (Vek_Channel* operand : operands) b.Link(op, operand, 0);
    return op;
}

// A clock: the frame times summed since the first frame, times `perSecond`. It is a matrix
// operator that approaches a point kept `reach` ahead of itself along x at kClockRate per frame
// unit (1/25 s), so that each frame moves it reach × kClockRate × the frame time, `perSecond` ×
// the frame's seconds; the share of its way it takes stays below 1 for frames up to 1 / kClockRate
// frame units, so it never catches the point ahead. Its first evaluation jumps to that point
// (`reach` from the origin); the reading is its distance from there.
Kro_ValueOperator* Clock(SceneBuilder& b, const std::string& name, float perSecond) {
    const float reach = perSecond * kSecondsPerFrameUnit / kClockRate;
    auto* clock = Operator<Kro_MatrixOperator>(b, KRO_MATRIX_OPERATOR_GUID, (name + " clock").c_str(), 24, {});
    auto* ahead = Operator<Kro_MatrixOperator>(b, KRO_MATRIX_OPERATOR_GUID, (name + " ahead").c_str(), 1,
                                               {clock, b.Translation((name + " reach").c_str(), reach, 0.0f, 0.0f)});
    b.Link(clock, ahead, 0);
    b.Link(clock, b.Float((name + " rate").c_str(), kClockRate), 0);
    return Operator<Kro_ValueOperator>(b, KRO_VALUE_OPERATOR_GUID, name.c_str(), 8,
                                       {b.Translation((name + " start").c_str(), reach, 0.0f, 0.0f), clock});
}

}  // namespace

bool BuildStartScene(SceneBuilder& b, const char* propsPool, const char* propsChannel, const char* propsFile) {
    auto* frame = b.Make<RendererChannel>(KRO_RENDERER_GUID, "Frame");
    if (!frame) return false;
    std::vector<Vek_Channel*> drawn;   // the renderer's list, in order
    std::vector<Vek_Channel*> lights;  // switched on before the scene and off after it

    // The camera circles the scene at a steady pace in seconds: a pose looking at the middle,
    // turned about the vertical axis by an angle that a clock counts from the first frame.
    auto* pose = b.Motion("Camera pose", D3DXVECTOR3(0.0f, 6.0f, -14.0f));
    b.Link(pose, b.Translation("Camera target", 0.0f, 1.2f, 0.5f), Kro_DX8_MotionChannel::kLookAt);
    auto* turn = Operator<Kro_MatrixOperator>(b, KRO_MATRIX_OPERATOR_GUID, "Camera turn", 17,
                                              {b.Vector("Up", D3DXVECTOR3(0, 1, 0)),
                                               Clock(b, "Camera angle", kCameraTurnPerSecond)});
    auto* orbit = Operator<Kro_MatrixOperator>(b, KRO_MATRIX_OPERATOR_GUID, "Camera orbit", 1, {pose, turn});
    auto* camera = b.Make<Kro_DX8_CameraChannel>(KRO_DX8_CAMERA_GUID, "Camera");
    b.Link(camera, orbit, Kro_DX8_CameraChannel::kCameraMatrix);

    // Lights: the sun (directional, with some ambient light), a warm lamp by the fountain (point)
    // and the alarm (a spot whose cone opens while the pendulum is in its box). The sky light
    // only brightens the lightmap. (A motion's rotation turns the view axis up for a positive
    // angle about x.)
    Light* sun = MakeLight(b, "Sun", Light::kDirectional,
                           b.Motion("Sun direction", D3DXVECTOR3(0, 10, 0), D3DXVECTOR3(-0.8f, -0.7f, 0.0f)),
                           D3DXVECTOR3(0.72f, 0.68f, 0.6f), D3DXVECTOR3(0.3f, 0.3f, 0.34f));
    Light* sky = MakeLight(b, "Sky", Light::kDirectional,
                           b.Motion("Sky direction", D3DXVECTOR3(0, 10, 0), D3DXVECTOR3(0.0f, -kPi / 2, 0.0f)),
                           D3DXVECTOR3(0.18f, 0.2f, 0.26f));
    Light* lamp = MakeLight(b, "Lamp", Light::kPoint, b.Translation("Lamp place", -4.5f, 1.8f, -2.5f),
                            D3DXVECTOR3(0.8f, 0.45f, 0.15f));
    if (lamp) lamp->SetVectorValue(Light::kAttenuation, D3DXVECTOR3(0.6f, 0.0f, 0.3f));
    auto* alarmPlace = b.Motion("Alarm place", D3DXVECTOR3(4.5f, 6.5f, 0.0f));
    b.Link(alarmPlace, b.Translation("Alarm target", 4.5f, 0.0f, 3.0f), Kro_DX8_MotionChannel::kLookAt);
    Light* alarm = MakeLight(b, "Alarm", Light::kSpot, alarmPlace, D3DXVECTOR3(1.0f, 0.15f, 0.1f));
    if (alarm) {
        alarm->SetChannelValue(kAlarmClosed, Light::kTheta);
        alarm->SetChannelValue(100.0f, Light::kRange);
    }
    lights = {sun, lamp, alarm};

    // The ground: a grid mesh lit only by its lightmap, which bakes the sun, the sky, the lamp and
    // the alarm with the pillar's shadow; a static body made of its own triangles.
    Kro_DX8_ObjectDataChannel* groundMesh = GroundMesh(b);
    auto* groundSurface = b.Surface("Ground surface", groundMesh, D3DCOLORVALUE{0.85f, 0.82f, 0.74f, 1.0f});
    if (groundSurface) groundSurface->SetUseLighting(false);
    auto* ground = b.Object("Ground", nullptr, nullptr, groundSurface);
    Kro_DX8_Primitive* pillarMesh = Primitive(b, "Pillar mesh", KRO_PRIMITIVE_BOX);
    auto* pillar = b.Object("Pillar", b.Motion("Pillar place", D3DXVECTOR3(-2.5f, 2.0f, 2.0f), {0, 0, 0},
                                                D3DXVECTOR3(0.7f, 4.0f, 0.7f)),
                            nullptr, b.Surface("Pillar surface", pillarMesh, D3DCOLORVALUE{0.8f, 0.8f, 0.86f, 1.0f}));
    auto* shadows = b.Make<OctreeChannel>(KRO_OCTREE_GUID, "Shadow scene");
    b.Link(shadows, pillar, OctreeChannel::kObjectsLink);
    auto* lightmap = b.Make<Kro_DX8_TextureShadow>(KRO_DX8_TEXTURE_LIGHTING_GUID, "Ground lightmap");
    if (lightmap) {
        lightmap->SetDesiredWidth(kLightmapSize);
        lightmap->SetDesiredHeight(kLightmapSize);
    }
    b.Link(lightmap, ground, Kro_DX8_TextureShadow::kObjectSource);
    b.Link(lightmap, shadows, Kro_DX8_TextureShadow::kShadowScene);
    for (Light* light : {sun, sky, lamp, alarm}) b.Link(lightmap, light, Kro_DX8_TextureShadow::kLights);
    b.Link(groundSurface, lightmap, Kro_DX8_SurfaceChannel::kTexture0);
    auto* groundShape = b.Make<Kro_DX8_CollisionObject>(KRO_DX8_COLLISION_OBJECT_GUID, "Ground triangles");
    b.Link(groundShape, ground, 0);
    ODE_GeometryItem meshShape = Shape(KRO_SHAPE_COLLISION_OBJECT, {1, 1, 1}, 1.0f, 1.0f);
    Kro_ODE_BodyCollision* groundBody = Body(b, "Ground body", {0, 0, 0}, 0.0f, &meshShape);
    b.Link(groundBody, groundShape, 2);
    drawn = {lightmap, camera};
    drawn.insert(drawn.end(), lights.begin(), lights.end());
    drawn.insert(drawn.end(), {groundBody, ground, pillar});

    // The world's rate, kept in the group file by a settings channel (the world keeps nothing).
    auto* world = b.Make<SampleWorldSettings>(KRO_SAMPLE_WORLD_SETTINGS_GUID, "World settings");
    if (world) world->SetFrameFrequency(kWorldStepsPerSecond);

    // One primitive of each kind that has a volume or a face, dropped on the ground by a body.
    // The shapes are built along z; a turn about x stands them up: the cone's point (at +z) and
    // the polygon's face (drawn towards +z) are turned up, the quad's face (towards -z) too.
    const Drop drops[] = {
        {"Box", KRO_PRIMITIVE_BOX, Scaling(0.9f, 0.9f, 0.9f), Shape(KRO_SHAPE_BOX, {0.9f, 0.9f, 0.9f}, 1, 4),
         {-1.0f, 4.0f, -1.0f}, 0.6f, D3DCOLORVALUE{0.9f, 0.3f, 0.2f, 1}},
        {"Sphere", KRO_PRIMITIVE_SPHERE, Scaling(0.55f, 0.55f, 0.55f), Shape(KRO_SHAPE_SPHERE, {1, 1, 1}, 0.55f, 3),
         {1.2f, 6.0f, -2.5f}, 0.0f, D3DCOLORVALUE{0.2f, 0.5f, 0.95f, 1}},
        {"Cylinder", KRO_PRIMITIVE_CYLINDER, Scaling(0.45f, 0.45f, 1.2f, kPi / 2),
         Shape(KRO_SHAPE_BOX, {0.9f, 1.2f, 0.9f}, 1, 3), {-4.0f, 5.0f, 3.5f}, 0.3f, D3DCOLORVALUE{0.3f, 0.8f, 0.35f, 1}},
        {"Cone", KRO_PRIMITIVE_CONE, Scaling(0.55f, 0.55f, 1.3f, -kPi / 2), Shape(KRO_SHAPE_BOX, {1.1f, 1.3f, 1.1f}, 1, 2),
         {0.5f, 7.0f, 2.5f}, 0.0f, D3DCOLORVALUE{0.95f, 0.8f, 0.2f, 1}},
        {"Torus", KRO_PRIMITIVE_TORUS, Scaling(0.4f, 0.4f, 0.4f, kPi / 2), Shape(KRO_SHAPE_BOX, {1.2f, 0.4f, 1.2f}, 1, 2),
         {2.8f, 3.0f, 0.0f}, 0.0f, D3DCOLORVALUE{0.8f, 0.35f, 0.85f, 1}},
        {"Polygon", KRO_PRIMITIVE_POLYGON, Scaling(1.6f, 1.6f, 1.0f, -kPi / 2), Shape(KRO_SHAPE_BOX, {1.6f, 0.1f, 1.6f}, 1, 1),
         {-1.5f, 3.5f, -4.5f}, 0.0f, D3DCOLORVALUE{0.3f, 0.85f, 0.85f, 1}},
        {"Quad", KRO_PRIMITIVE_QUAD, Scaling(1.2f, 1.2f, 1.0f, kPi / 2), Shape(KRO_SHAPE_BOX, {1.2f, 0.1f, 1.2f}, 1, 1),
         {2.0f, 4.5f, -5.0f}, 0.4f, D3DCOLORVALUE{0.95f, 0.95f, 0.95f, 1}},
    };
    for (const Drop& drop : drops) {
        const std::string name = drop.name;
        Kro_DX8_Primitive* mesh = Primitive(b, (name + " mesh").c_str(), drop.type);
        Kro_ODE_BodyCollision* body = Body(b, name + " body", drop.start, drop.yaw, &drop.shape);
        drawn.push_back(b.Object(drop.name, body, b.Matrix((name + " offset").c_str(), drop.meshOffset),
                                 b.Surface((name + " surface").c_str(), mesh, drop.colour)));
    }

    // The pendulum: a ball on a string, hinged about the z axis to a pinned anchor, swinging
    // through a box whose check opens the alarm light's cone.
    const D3DXVECTOR3 pivot(4.5f, 5.0f, 3.0f);
    const float length = 2.5f;
    Kro_ODE_BodyCollision* anchor = Body(b, "Pendulum anchor", pivot, 0.0f, nullptr);
    if (anchor) anchor->SetIfDisableForces(true);
    ODE_GeometryItem ball = Shape(KRO_SHAPE_SPHERE, {1, 1, 1}, 0.4f, 2);
    Kro_ODE_BodyCollision* bob = Body(b, "Pendulum ball body", pivot + D3DXVECTOR3(length, 0, 0), 0.0f, &ball);
    auto* hinge = b.Make<Kro_ODE_Hinge>(KRO_ODE_JOINT_GUID, "Pendulum hinge");
    b.Link(hinge, anchor, 0);
    b.Link(hinge, bob, 1);
    if (hinge) {
        hinge->SetHingeType(KRO_JOINT_HINGE);
        hinge->SetPositionVector(pivot);
        hinge->SetRotation1Vector(D3DXVECTOR3(0.0f, kPi / 2, 0.0f));  // the y axis turned onto z
    }
    auto* ball3d = b.Object("Pendulum ball", bob, b.Matrix("Pendulum ball offset", Scaling(0.4f, 0.4f, 0.4f)),
                            b.Surface("Pendulum ball surface", Primitive(b, "Pendulum ball mesh", KRO_PRIMITIVE_SPHERE),
                                      D3DCOLORVALUE{0.95f, 0.55f, 0.15f, 1}));
    Kro_DX8_Primitive* string = Primitive(b, "Pendulum string mesh", KRO_PRIMITIVE_POLYLINE);
    b.Link(string, b.Vector("String end", D3DXVECTOR3(0, 0, 0)), Kro_DX8_Primitive::kInformation);
    b.Link(string, b.Vector("String start", D3DXVECTOR3(-length, 0, 0)), Kro_DX8_Primitive::kInformation);
    auto* string3d =
        b.Object("Pendulum string", bob, nullptr, b.Surface("Pendulum string surface", string, D3DCOLORVALUE{0.1f, 0.1f, 0.1f, 1}));
    auto* ballShape = b.Make<Kro_DX8_CollisionObject>(KRO_DX8_COLLISION_OBJECT_GUID, "Pendulum ball triangles");
    b.Link(ballShape, ball3d, 0);
    auto* check = b.Make<Kro_DX8_CollisionBoxCheck>(KRO_DX8_COLLISION_BOX_CHECK_GUID, "Alarm box");
    b.Link(check, b.Translation("Alarm box place", pivot.x, pivot.y - length, pivot.z), 0);
    b.Link(check, ballShape, 1);
    // The cone's angle: 0.45 radians while the ball is in the box (the check gives its position, 1),
    // next to nothing otherwise (the check gives -1).
    auto* cone = Operator<Kro_ValueOperator>(b, KRO_VALUE_OPERATOR_GUID, "Alarm cone", 11,
                                             {b.Float("Cone closed", kAlarmClosed), b.Float("Cone open", 0.45f), check});
    b.Link(alarm, cone, Light::kPhi);
    drawn.insert(drawn.end(), {anchor, bob, hinge, ball3d, string3d});

    // The props group's renderer, loaded from its file on first use.
    auto* props = b.Make<RendererChannel>(KRO_RENDERER_GUID, "Props");
    if (props) {
        props->SetChannelInterfaceType(KRO_PUBLICCALL);
        PublicCallInfo call;
        std::snprintf(call.channelName, sizeof call.channelName, "%s", propsChannel);
        std::snprintf(call.poolName, sizeof call.poolName, "%s", propsPool);
        std::snprintf(call.groupFile, sizeof call.groupFile, "%s", propsFile);
        call.autoLoad = true;
        if (!channelInternal.SetPublicCallInfo(props, call)) return false;
    }
    drawn.push_back(props);
    drawn.insert(drawn.end(), lights.begin(), lights.end());

    // The text: the frame number, counted by a value operator, and the frame's time in seconds.
    auto* frames = Operator<Kro_ValueOperator>(b, KRO_VALUE_OPERATOR_GUID, "Frame count", 10,
                                               {b.Float("Count low", 0.0f), b.Float("Count high", 1e7f), b.Float("Count step", 1.0f)});
    Kro_ValueOperator* seconds = Clock(b, "Time", 1.0f);
    auto* caption = b.Make<TextChannel>(KRO_TEXT_CHANNEL_GUID, "Caption");
    if (caption) caption->SetText("Morvane sample   frame %d   %.2f s");
    b.Link(caption, frames, 1);
    b.Link(caption, seconds, 1);
    auto* text = b.Make<Kro_DX8_TextOutChannel>(KRO_DX8_TEXTOUT_GUID, "Caption text");
    if (text) {
        text->SetFontName("DejaVu Sans");
        text->SetFontSize(14);
    }
    b.Link(text, b.Vector("Caption place", D3DXVECTOR3(12, 10, 0)), 0);
    b.Link(text, caption, 1);
    b.Link(text, b.Vector("Caption colour", D3DXVECTOR3(1, 1, 1)), 2);
    drawn.push_back(text);

    for (Vek_Channel* channel : drawn) b.Link(frame, channel, RendererChannel::kObjectsLink);
    b.group->SetStartChannel(frame->GetChannelIDIndexNr());
    return b.Ok();
}
