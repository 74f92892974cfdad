#pragma once
// Channel libraries that exist only in the test process: each is registered in the module table
// under a file name, with a GetType returning the given type record and an InitDLL calling the
// given factory. Up to kSlots libraries at once.
#include <functional>
#include <string>

#include "morvane/channel_type.h"
#include "morvane/vek_channel.h"

namespace fakes {

constexpr int kSlots = 32;

using Factory = std::function<Vek_Channel*()>;

// Registers "<file name>" (for example "<GUID>.so"); returns false when every slot is taken.
bool RegisterLibrary(const std::string& fileName, const ChannelType& type, Factory make);
// The file name a type's library has by convention.
std::string LibraryFileName(const GUID& type);
// Forgets every fake library.
void ClearLibraries();
// A type record with the given name, type GUID and base type GUID (the type itself when null).
ChannelType MakeType(const char* name, const GUID& type, const GUID& base = GUID_NULL);

}  // namespace fakes
