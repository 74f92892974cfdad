#pragma once
// ProjectLoader: reads a project file (".osr"), checks the channel and dependency libraries it
// lists against the installation, installs the copies it carries of missing or different ones,
// and leaves the path of the start group.
#include <cstdint>
#include <string>

#include "win32/guid.h"

class EngineInterface;
class VekIntakor;

class ProjectLoader {
public:
    explicit ProjectLoader(EngineInterface* engine);
    virtual ~ProjectLoader();
    // 0 the project can start, 1 not a readable project file, 2 it cannot run with this installation.
    virtual int LoadProjectFile(const char* path);
    virtual const char* GetStartGroupPath();

private:
    struct Embedded;
    int CheckChannelEntry(VekIntakor& project, VekIntakor& library, bool crcCheck);
    int CheckDependencyEntry(VekIntakor& project, VekIntakor& library);
    bool ReadCopy(VekIntakor& project, const char* nameTag, const char* sizeTag, const char* dataTag, Embedded* copy);
    bool WriteCopy(const std::string& folder, const Embedded& copy);
    void Report(const char* text);
    void Report(const char* text, const char* more);
    void ReportGuid(const char* text, const GUID& guid);

    EngineInterface* engine;
    std::string startGroupPath;
    bool verbose = false;
    int32_t lastDependencyCrc = 0;
};
