// The entry points of the collision box check library.
#include <new>

#include "physics/collision_box_check.h"

extern "C" MORVANE_API ChannelType* GetType() {
    static ChannelType type = physics::MakeType("DX8 CollisionBoxCheck", KRO_DX8_COLLISION_BOX_CHECK_GUID,
                                                KRO_FLOAT_CHANNEL_GUID, 0);
    return &type;
}

extern "C" MORVANE_API Vek_Channel* InitDLL() { return new (std::nothrow) Kro_DX8_CollisionBoxCheck; }
