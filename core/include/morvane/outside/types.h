#pragma once
// Type GUIDs of the outside channel libraries the engine itself creates.
#include "win32/guid.h"

inline const GUID KRO_FILELOADER_GUID = win32::MakeGuid("0CC2F2C6-DEE0-3ECD-20EB-DB8BA16AE7A7");
inline const GUID KRO_FILESAVER_GUID = win32::MakeGuid("23738896-B101-A853-F06A-0FDAA293E189");
inline const GUID KRO_FILEDIALOG_GUID = win32::MakeGuid("A1497090-00B0-D1B5-C7A9-4205FD565B28");
inline const GUID KRO_GROUPLOADER_GUID = win32::MakeGuid("7DFC6449-D828-6EAE-265D-6F5710A8BE8C");

// File names of the two helper libraries in the install folder's "channels" folder (without suffix).
inline constexpr const char* KRO_FILELOADER_LIBRARY = "Intakor";
inline constexpr const char* KRO_DIRECTORY_LIBRARY = "Directory";
