// The install folder stands on its own: its libraries find each other only relative to where they
// lie, so a copy of it never reaches back into the build tree for a library it lacks.
// This suite loads no scene library before its own check: keep it in an executable of its own.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "test_engine.h"
#include "win32/guid.h"
#include "win32/module.h"

namespace {

const GUID kPrimitive = win32::MakeGuid("2A2CA3FF-0290-8868-E299-A0156BA56C50");
const char* kObjectDataLibrary = "E20A3358-C791-7C3C-9704-0E8F80471CDE.so";

// The run-time search path entries (DT_RUNPATH and DT_RPATH) of a 64-bit ELF file.
std::vector<std::string> SearchPathEntries(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    auto at = [&](uint64_t offset, uint64_t size) { return offset <= bytes.size() && size <= bytes.size() - offset; };
    std::vector<std::string> entries;
    Elf64_Ehdr header;
    if (!at(0, sizeof header)) return entries;
    std::memcpy(&header, bytes.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return entries;
    auto section = [&](unsigned index, Elf64_Shdr* out) {
        uint64_t offset = header.e_shoff + static_cast<uint64_t>(index) * header.e_shentsize;
        if (!at(offset, sizeof *out)) return false;
        std::memcpy(out, bytes.data() + offset, sizeof *out);
        return true;
    };
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr dynamic, strings;
        if (!section(i, &dynamic) || dynamic.sh_type != SHT_DYNAMIC || !section(dynamic.sh_link, &strings)) continue;
        for (uint64_t pos = 0; pos + sizeof(Elf64_Dyn) <= dynamic.sh_size; pos += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry;
            if (!at(dynamic.sh_offset + pos, sizeof entry)) break;
            std::memcpy(&entry, bytes.data() + dynamic.sh_offset + pos, sizeof entry);
            if (entry.d_tag != DT_RUNPATH && entry.d_tag != DT_RPATH) continue;
            if (!at(strings.sh_offset + entry.d_un.d_val, 1)) continue;
            std::stringstream list(bytes.data() + strings.sh_offset + entry.d_un.d_val);
            for (std::string part; std::getline(list, part, ':');) entries.push_back(part);
        }
    }
    return entries;
}

}  // namespace

TEST(InstallFolder, SearchPathsStayInsideIt) {
    int checked = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(MORVANE_TEST_INSTALL_DIR)) {
        if (!entry.is_regular_file()) continue;
        std::string file = entry.path().string();
        bool library = entry.path().extension() == ".so";
        if (!library && entry.path().filename() != "player") continue;
        ++checked;
        for (const std::string& part : SearchPathEntries(file))
            EXPECT_EQ(part.rfind("$ORIGIN", 0), 0u) << file << " searches " << part;
    }
    EXPECT_GT(checked, static_cast<int>(TestEngine::BuiltLibraries().size()));
}

// A copy that lacks the library another one is built on cannot load that one: it does not find
// the build's copy instead.
TEST(InstallFolder, CopyLackingALibraryDoesNotBorrowTheBuildsCopy) {
    std::string primitive = fakes::LibraryFileName(kPrimitive);
    std::string install = TestEngine::CopyInstall(
        {{primitive, primitive}, {"Intakor.so", "Intakor.so"}, {"Directory.so", "Directory.so"}});
    TestEngine t(install);
    EXPECT_FALSE(t.ext->GetChannelList()->GetOnDisk(kPrimitive));
    EXPECT_EQ(t.Create(kPrimitive), nullptr);
    EXPECT_EQ(LoadLibraryA((install + "/channels/" + primitive).c_str()), nullptr);
    EXPECT_NE(win32::LastModuleError().find(kObjectDataLibrary), std::string::npos) << win32::LastModuleError();
}
