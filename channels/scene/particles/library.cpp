// The entry points of the particle library.
#include <new>

#include "scene/channel_records.h"
#include "scene/particle_object.h"

// Called by the host to learn this library's channel type.
extern "C" MORVANE_API ChannelType* GetType() {
    // Built once, on the first call; every call returns the same address.
    static ChannelType type =
        scene::MakeChannelType("DX8 ParticleObject", KRO_PARTICLE_OBJECT_GUID, KRO_OBJECT_DATA_CHANNEL_GUID);
    return &type;
}

// With nothrow new, a failed allocation returns null instead of throwing.
extern "C" MORVANE_API Vek_Channel* InitDLL() { return new (std::nothrow) Kro_DX8_ParticleObject; }
