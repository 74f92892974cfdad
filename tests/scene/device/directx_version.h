#pragma once
// The emulated environment variable that stands for another DirectX installation (a hexadecimal
// version code) when the device channel probes for DirectX.
inline constexpr const char* kDirectXVersionVariable = "MORVANE_DIRECTX_VERSION";
