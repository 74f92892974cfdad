#pragma once
// ProjectLoader: reads a project file (".osr"), checks the channel and dependency libraries it
// lists against the installation, installs the copies it carries of missing or different ones,
// and leaves the path of the start group.
#include <cstdint>
#include <string>

#include "win32/guid.h"

class EngineInterface;
class ReportPath;
class VekIntakor;

class ProjectLoader {
public:
    explicit ProjectLoader(EngineInterface* engine);
    virtual ~ProjectLoader();
    // 0 the project can start, 1 not a readable project file, 2 it cannot run with this installation.
    virtual int LoadProjectFile(const char* path);
    virtual const char* GetStartGroupPath();
    // Why the last LoadProjectFile gave 1 or 2 (kept whatever the verbose setting); empty after 0.
    const char* GetFailure() const { return failure.c_str(); }

private:
    struct Embedded;
    int CheckChannelEntry(VekIntakor& project, VekIntakor& library, bool crcCheck);
    int CheckDependencyEntry(VekIntakor& project, VekIntakor& library);
    bool ReadCopy(VekIntakor& project, const char* nameTag, const char* sizeTag, const char* dataTag, Embedded* copy);
    // Installs the copy the project carries into `folder`: 0, or 2 with why it could not be.
    int InstallCopy(const std::string& folder, const Embedded& copy);
    void Report(const char* text);
    void Report(const char* text, const ReportPath& path);
    void ReportGuid(const char* text, const GUID& guid);
    // Keeps the reason of a failing result, reports it (verbose mode only) and gives the result.
    int Fail(int result, const std::string& reason);
    // A record of the project file cut off by its end: the file is damaged (result 1).
    int Damaged();
    // An entry marked for its copy that it cannot have installed: result 2, with the finding.
    int CopyMissing();

    EngineInterface* engine;
    std::string startGroupPath;
    bool verbose = false;
    int32_t lastDependencyCrc = 0;
    std::string failure;
    std::string finding;  // the last library finding, with its GUID or path
};
