#pragma once
// DllInterface: the first base of every channel. It holds the module handle of the channel's
// library and the engine interface, both copied from the exported globals that the engine sets
// while it calls a library's InitDLL.
#include "morvane/api.h"
#include "win32/types.h"

class EngineInterface;

class MORVANE_API DllInterface {
public:
    DllInterface();
    virtual ~DllInterface();

    HINSTANCE dllInstance;
    EngineInterface* engine;
};

// Written only by the engine, under its creation lock, while it calls a library's InitDLL.
extern MORVANE_API HINSTANCE globalDllInstance;
extern MORVANE_API EngineInterface* globalEngine;
