// The entry points of the collision object library.
#include <new>

#include "physics/collision_object.h"

extern "C" MORVANE_API ChannelType* GetType() {
    // Built once, on the first call; every later call returns the address of this same static
    // record.
    static ChannelType type = physics::MakeType("DX8 CollisionObject", KRO_DX8_COLLISION_OBJECT_GUID,
                                                KRO_DX8_COLLISION_OBJECT_GUID, 0);
    return &type;
}

// The nothrow form yields null instead of throwing when allocation fails.
extern "C" MORVANE_API Vek_Channel* InitDLL() { return new (std::nothrow) Kro_DX8_CollisionObject; }
