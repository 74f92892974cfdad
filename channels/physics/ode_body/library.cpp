// The entry points of the ODE Body library.
#include <new>

#include "physics/ode_body.h"

extern "C" MORVANE_API ChannelType* GetType() {
    static ChannelType type = physics::MakeType("ODE Body", KRO_ODE_BODY_GUID, KRO_MATRIX_CHANNEL_GUID, 0);
    return &type;
}

extern "C" MORVANE_API Vek_Channel* InitDLL() { return new (std::nothrow) Kro_ODE_BodyCollision; }
