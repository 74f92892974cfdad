#pragma once
// What a program that writes a project needs besides its channels: an engine of its own on an
// install folder, the list of channel types the project uses, and the project file (".osr").
//
// A project file is a tagged record stream:
//   "OSPT"  int32 1: the project header
//   "OSGR"  the start group's file name, relative to the project file's folder
//   "OMVV"  int32: the engine's interface ID the project needs at least
//   "ODDC"  int32: the number of channel library entries, then for each one
//   "ONDB"  three blocks: the type GUID (16 bytes), the library's versions (version, interface
//           version, channel version: three int32) and the CRC-32 of the library's file (int32)
//   "ODGC"  int32 0: no dependency libraries
// A player loading the project checks each entry against the library installed for that type: a
// missing library, an older one, or one of the same versions whose checksum differs (unless the
// registry value OsrCrCCheck of the player's key is "No") would need a copy carried in the
// project, which a project written here does not carry.
#include <string>
#include <vector>

#include "morvane/channel_group.h"
#include "morvane/engine_control.h"
#include "morvane/engine_interface.h"
#include "win32/guid.h"
#include "writer/api.h"

namespace writer {

// An engine started on an install folder, with a registry in memory (nothing of the user's is read
// or written) under the given key. Its channel groups and libraries go when it is deleted: a
// file saver made through it must be gone before.
class WRITER_API WriterEngine {
public:
    WriterEngine(const std::string& installDir, const char* registryKey, const char* className);
    ~WriterEngine();
    WriterEngine(const WriterEngine&) = delete;
    WriterEngine& operator=(const WriterEngine&) = delete;

    // The engine's interface; null when the engine could not be initialised.
    EngineInterface* Interface() const { return engine; }

private:
    EngineControl* control = nullptr;
    EngineInterface* engine = nullptr;
};

// Adds `type` to `types` unless it is there: for channels that the project's channels make for
// themselves (unique and private ones), which no group holds.
WRITER_API void AddType(const GUID& type, std::vector<GUID>& types);
// Adds the type of every channel in the group to `types`, once each.
WRITER_API void AddGroupTypes(Vek_ChannelGroup* group, std::vector<GUID>& types);
// Writes the project file at `path`: the start group's file name, the engine's interface ID and an
// entry for each type with its installed library's versions and checksum. False when the file
// could not be written or a type has no library on disk.
WRITER_API bool WriteProjectFile(EngineInterface* engine, const std::string& path, const char* startFile,
                                 const std::vector<GUID>& types);

}  // namespace writer
