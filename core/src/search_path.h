#pragma once
// The engine's folders on the emulated PATH: its install folder's "\channels" and "\3rd", put at
// the front at initialisation so that libraries are found by name, and taken off again when the
// engine is released, so that a later engine never finds this installation's libraries.
// Engines of one process that share an install folder share the entries: the last one to go
// takes them off. Entries the process had before any engine added them are never taken off.
#include <string>
#include <vector>

namespace search_path {

// Puts the two folders in front of PATH unless both are on it already. Returns the entries this
// engine now holds, to hand to Release.
std::vector<std::string> Acquire(const std::string& installDir);
// Gives the entries back; an entry no engine holds any more leaves PATH.
void Release(const std::vector<std::string>& held);

}  // namespace search_path
