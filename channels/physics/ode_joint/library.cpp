// The entry points of the ODE Joint library.
#include <new>

#include "physics/ode_joint.h"

extern "C" MORVANE_API ChannelType* GetType() {
    static ChannelType type = physics::MakeType("ODE Joint", KRO_ODE_JOINT_GUID, KRO_ODE_JOINT_GUID, 0);
    return &type;
}

extern "C" MORVANE_API Vek_Channel* InitDLL() { return new (std::nothrow) Kro_ODE_Hinge; }
