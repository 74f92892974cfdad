#pragma once
// Values shared by every library of the process, by name (as the platform's atom table is): for
// state that must exist once even when one library is loaded more than once, from different
// folders. A value starts at 0 and keeps its address for the life of the process.
#include <cstdint>

#include "win32/types.h"

namespace win32 {
WIN32_API intptr_t* ProcessValue(const char* name);
}  // namespace win32
