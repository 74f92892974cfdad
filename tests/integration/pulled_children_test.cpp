// A link holds a channel whose type passes the link's test, but the channel it stands for (here a
// custom get) is of another class: every library must take what it pulls only when it is of the
// class it calls, and never call the other class's slots.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "d3d8/device_control.h"
#include "logic/matrix_operator.h"
#include "logic/value_operator.h"
#include "morvane/channel_internal.h"
#include "outside/float_channel.h"
#include "outside/matrix_channel.h"
#include "outside/surface_channel.h"
#include "outside/text_channel.h"
#include "outside/vector_channel.h"
#include "physics/collision_object.h"
#include "physics/ode_body.h"
#include "physics/physics_types.h"
#include "scene/device_channel.h"
#include "scene/object_channel.h"
#include "scene/object_data_channel.h"
#include "test_channels.h"
#include "test_engine.h"

namespace {

// A channel of its own type with many slots beyond the base's: any call through the slots of
// another class lands in one of them. The flag is static, so the call records itself whatever
// arguments the caller's signature put where.
#define SPY_SLOT(n) \
    virtual void Slot##n() { reached = true; }
#define SPY_SLOTS(p)                                                                                   \
    SPY_SLOT(p##0) SPY_SLOT(p##1) SPY_SLOT(p##2) SPY_SLOT(p##3) SPY_SLOT(p##4) SPY_SLOT(p##5) SPY_SLOT(p##6) \
        SPY_SLOT(p##7) SPY_SLOT(p##8) SPY_SLOT(p##9)
class Spy : public Vek_Channel {
public:
    static inline bool reached = false;
    SPY_SLOTS(1) SPY_SLOTS(2) SPY_SLOTS(3) SPY_SLOTS(4) SPY_SLOTS(5) SPY_SLOTS(6) SPY_SLOTS(7) SPY_SLOTS(8)
    SPY_SLOTS(9) SPY_SLOTS(10) SPY_SLOTS(11) SPY_SLOTS(12)
};
#undef SPY_SLOTS
#undef SPY_SLOT

// A custom get whose type record names the expected class as its base type, standing for the spy.
class Forwarder : public TestChannel {
public:
    Vek_Channel* GetChannelFromChannel(Vek_Channel*, ChildInfo*) override { return spy; }
    static inline Vek_Channel* spy = nullptr;
};

const GUID kSpy = win32::MakeGuid("C9000000-0000-0000-0000-000000000001");

struct Case {
    const char* name;
    GUID type;
    std::vector<GUID> links;  // a forwarder for each of these classes goes to every link it fits
    std::function<void(Vek_Channel*)> use;
};

// The next frame, so that a channel that computes once per frame computes again.
EngineInterfaceExt* frames = nullptr;
void NextFrame() { frames->IncreaseTreeCount(); }

// The engine and the group of the case that runs, for cases that build more channels around theirs.
TestEngine* host = nullptr;
Vek_ChannelGroup* pulls = nullptr;

class PulledChildren : public testing::Test {
protected:
    void SetUp() override {
        d3d8::Options options;
        options.useRenderer = false;
        previous = d3d8::GetDefaultOptions();
        d3d8::SetDefaultOptions(options);
        t = std::make_unique<TestEngine>(TestEngine::CopyInstall());
        ASSERT_NE(t->engine, nullptr);
        frames = t->ext;
        host = t.get();
        t->AddFakeType<Spy>(fakes::MakeType("Spy", kSpy));
        int n = 0;
        for (const GUID& base : {KRO_FLOAT_CHANNEL_GUID, KRO_VECTOR_CHANNEL_GUID, KRO_MATRIX_CHANNEL_GUID,
                                 KRO_TEXT_CHANNEL_GUID, KRO_ODE_BODY_GUID, KRO_DX8_COLLISION_OBJECT_GUID,
                                 KRO_DX8_SURFACE_GUID, KRO_OBJECT_DATA_CHANNEL_GUID}) {
            GUID type = win32::MakeGuid(("C9000000-0000-0000-0000-0000000001" + std::to_string(10 + n++)).c_str());
            t->AddFakeType<Forwarder>(fakes::MakeType("Forwarder", type, base));
            forwarders.push_back({base, type});
        }
        auto* device = static_cast<Kro_DX8_DirectGraphicsChannel*>(t->engine->GetUniqueChannel(KRO_DX8_DEVICE_GUID, nullptr));
        ASSERT_TRUE(device && device->GetDirect3dDevice());
    }
    void TearDown() override {
        t.reset();
        d3d8::SetDefaultOptions(previous);
    }

    std::unique_ptr<TestEngine> t;
    std::vector<std::pair<GUID, GUID>> forwarders;  // {class stood for, forwarder type}
    d3d8::Options previous;
};

void ReadFloat(Vek_Channel* c) { static_cast<Kro_FloatChannel*>(c)->GetFloat(); }
void ReadMatrix(Vek_Channel* c) { static_cast<Kro_MatrixChannel*>(c)->GetMatrix(); }

// Every operation of an operator (and numbers beyond them), each read in a frame of its own.
template <class Operator, int kOperations, void (*read)(Vek_Channel*)>
void EveryOperation(Vek_Channel* c) {
    for (int operation = 0; operation < kOperations; ++operation) {
        static_cast<Operator*>(c)->SetOperationType(operation);
        NextFrame();
        read(c);
    }
}

}  // namespace

TEST_F(PulledChildren, NoLibraryCallsAChildOfAnotherClass) {
    const std::vector<GUID> values = {KRO_FLOAT_CHANNEL_GUID, KRO_VECTOR_CHANNEL_GUID, KRO_MATRIX_CHANNEL_GUID,
                                      KRO_TEXT_CHANNEL_GUID};
    const Case cases[] = {
        {"float value", KRO_FLOAT_CHANNEL_GUID, values, ReadFloat},
        {"matrix value", KRO_MATRIX_CHANNEL_GUID, values, ReadMatrix},
        {"value operator", KRO_VALUE_OPERATOR_GUID, values, EveryOperation<Kro_ValueOperator, 24, ReadFloat>},
        {"matrix operator", KRO_MATRIX_OPERATOR_GUID, values, EveryOperation<Kro_MatrixOperator, 28, ReadMatrix>},
        {"object data", KRO_OBJECT_DATA_CHANNEL_GUID, {KRO_MATRIX_CHANNEL_GUID}, [](Vek_Channel* c) { c->CallChannel(); }},
        {"3D object", KRO_OBJECT_CHANNEL_GUID, {KRO_MATRIX_CHANNEL_GUID, KRO_DX8_SURFACE_GUID},
         [](Vek_Channel* c) {
             auto* object = static_cast<Kro_DX8_ObjectChannel*>(c);
             EXPECT_EQ(object->Getsurface(0), nullptr);
             c->CallChannel();
         }},
        {"collision box check", KRO_DX8_COLLISION_BOX_CHECK_GUID, {KRO_DX8_COLLISION_OBJECT_GUID},
         ReadFloat},
        {"joint", KRO_ODE_JOINT_GUID, {KRO_ODE_BODY_GUID, KRO_FLOAT_CHANNEL_GUID, KRO_MATRIX_CHANNEL_GUID},
         [](Vek_Channel* c) {
             c->CallChannel();
             NextFrame();
             c->CallChannel();
         }},
        // A body whose shape stands for its collision objects: the world reads their placement
        // before it collides.
        {"ODE body", KRO_ODE_BODY_GUID, {KRO_DX8_COLLISION_OBJECT_GUID},
         [](Vek_Channel* c) {
             ODE_GeometryItem shape;
             shape.shapeType = KRO_SHAPE_COLLISION_OBJECT;
             static_cast<Kro_ODE_BodyCollision*>(c)->SetGeometryItem(shape, 0);
             c->CallChannel();
             host->control->EngineLoop();
         }},
        // A collision-enabled surface of a 3D object that a collision object builds its tree from.
        {"surface under a collision object", KRO_DX8_SURFACE_GUID, {KRO_OBJECT_DATA_CHANNEL_GUID},
         [](Vek_Channel* c) {
             static_cast<Kro_DX8_SurfaceChannel*>(c)->SetCollisionEnabled(true);
             Vek_Channel* object = host->Create(KRO_OBJECT_CHANNEL_GUID, pulls);
             ASSERT_GE(object->SetChild(c, -1, 2), 0);
             Vek_Channel* made = host->Create(KRO_DX8_COLLISION_OBJECT_GUID, pulls);
             auto* collision = static_cast<Kro_DX8_CollisionObject*>(made);
             ASSERT_GE(collision->SetChild(object, -1, 0), 0);
             collision->BuildBSPTree();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vek_ChannelGroup* group = pulls = t->engine->CreateNewGroup("Pulls", false, 0);
        Forwarder::spy = t->Create(kSpy, group);
        ASSERT_NE(Forwarder::spy, nullptr);
        Vek_Channel* channel = t->Create(c.type, group);
        ASSERT_NE(channel, nullptr);
        // The box check pulls its collision objects only with a box placement linked.
        if (c.type == KRO_DX8_COLLISION_BOX_CHECK_GUID) {
            ASSERT_EQ(channel->SetChild(t->Create(KRO_MATRIX_CHANNEL_GUID, group), 0, 0), 0);
        }
        int linked = 0;
        for (const GUID& wanted : c.links) {
            for (const auto& [base, type] : forwarders) {
                if (base != wanted) continue;
                for (int round = 0; round < 2; ++round) {  // list links take more than one
                    Vek_Channel* forwarder = t->Create(type, group);
                    forwarder->SetChannelInterfaceType(KRO_CUSTOMCHANNELGET);
                    if (channelInternal.SetChildByType(channel, forwarder, -1) >= 0) ++linked;
                }
            }
        }
        ASSERT_GT(linked, 0);
        Spy::reached = false;
        NextFrame();
        c.use(channel);
        EXPECT_FALSE(Spy::reached);
        t->ext->ReleaseGroups();
    }
}
