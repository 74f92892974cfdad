#pragma once
// DirectXVersionProbe: which DirectX the platform offers, as a code with the major version in the
// high byte and the minor in the low byte (0x801 is 8.1); 0 when none or not determinable.
//
// On this platform DirectX is the Direct3D 8 stand-in the library is linked with, which offers
// 8.1; there is no DirectDraw, DirectInput or DirectMusic to look at. The emulated environment
// variable MORVANE_DIRECTX_VERSION, a hexadecimal code ("0x700", "800"), stands for another
// installation (tests use it for the older versions); a value that is not a code reads as 0.
#include <cstdint>

class DirectXVersionProbe {
public:
    static constexpr const char* kOverrideVariable = "MORVANE_DIRECTX_VERSION";
    static constexpr uint32_t kInstalledVersion = 0x801;

    virtual ~DirectXVersionProbe();
    virtual uint32_t ProbeDirectXVersion();
};
