// The entry points of the ODE World library.
#include <new>

#include "physics/ode_world.h"

extern "C" MORVANE_API ChannelType* GetType() {
    static ChannelType type = physics::MakeType("ODE World", KRO_ODE_WORLD_GUID, KRO_ODE_WORLD_GUID, 0, 1);
    return &type;
}

extern "C" MORVANE_API Vek_Channel* InitDLL() { return new (std::nothrow) Kro_ODE_World; }
