/*
 * Returns 0x801 unless the override variable is set. A set value must be a whole hexadecimal
 * number up to 0xFFFF, else 0.
 */
#include "directx_probe.h"

#include <cstdlib>

#include "win32/environment.h"

DirectXVersionProbe::~DirectXVersionProbe() = default;

uint32_t DirectXVersionProbe::ProbeDirectXVersion() {
    char text[32];
    DWORD length = GetEnvironmentVariableA(kOverrideVariable, text, sizeof text);
    if (length == 0) return kInstalledVersion;
    // Values of 32 or more characters do not fit the buffer and read as 0.
    if (length >= sizeof text) return 0;
    char* end = nullptr;
    unsigned long code = std::strtoul(text, &end, 16);
    if (end == text || *end != '\0' || code > 0xFFFF) return 0;
    return static_cast<uint32_t>(code);
}
