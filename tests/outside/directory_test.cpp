// The directory-reader library: the listing the type registry's scan walks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/byte_builder.h"
#include "fixtures.h"
#include "morvane/outside/directory_channel.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

class DirectoryTest : public ChannelTest<DirectoryChannel> {
protected:
    DirectoryTest() : ChannelTest("Directory.so") {}
    void Prepare() override {
        // The names mix the suffix's case, put it mid-name in libx.so.1, use another platform's
        // suffix, and include a bare name equal to the suffix.
        for (const char* name : {"b.so", "A.so", "c.SO", "readme.txt", "libx.so.1", "old.dll", "so"})
            ASSERT_TRUE(ByteBuilder().SaveTo(folder / name));
        fs::create_directories(folder / "sub2");
        fs::create_directories(folder / "Sub1");
        fs::create_directory_symlink(folder.Native(), folder / "loop");  // would make a scan endless
        // The file link is listed as a file, while the folder link is not listed as a folder.
        fs::create_symlink(folder / "b.so", folder / "alias.so");
    }
    // The folder written the way the registry writes it: "\" separators and "\*.*".
    std::string Pattern() const {
        std::string text = folder.Native() + "\\*.*";
        std::replace(text.begin(), text.end(), '/', '\\');
        return text;
    }
    Names Files() {
        Names names;
        for (int i = 0; i < reader->GetFileCount(); ++i) names.push_back(reader->GetFileName(i));
        return names;
    }
    Names Folders() {
        Names names;
        for (int i = 0; i < reader->GetFolderCount(); ++i) names.push_back(reader->GetFolderName(i));
        return names;
    }

    std::unique_ptr<DirectoryChannel>& reader = channel;
    ScratchFolder folder;
};

TEST_F(DirectoryTest, ListsFilteredFilesAndRealSubFoldersSorted) {
    struct Case {
        const char* filter;
        Names files;
    };
    // The filters DLL and dll both map to the .so suffix, which matches ignoring case (c.SO) and
    // only at the end of a name. That leaves out libx.so.1 and the bare "so". An empty filter
    // lists all eight files, and only Sub1 and sub2 appear as folders.
    const Case cases[] = {
        {"DLL", {"A.so", "alias.so", "b.so", "c.SO"}},  // the platform's library suffix
        {"dll", {"A.so", "alias.so", "b.so", "c.SO"}},
        {"txt", {"readme.txt"}},
        {"*.TXT", {"readme.txt"}},
        {".so", {"A.so", "alias.so", "b.so", "c.SO"}},
        {"", {"A.so", "alias.so", "b.so", "c.SO", "libx.so.1", "old.dll", "readme.txt", "so"}},
        {"exe", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        reader->SetFileFilter(c.filter);
        reader->SetSearchPath(Pattern().c_str());
        EXPECT_EQ(Files(), c.files);
        EXPECT_EQ(Folders(), (Names{"Sub1", "sub2"}));
    }
    // A new filter applies to the last listing at once.
    reader->SetFileFilter("txt");
    EXPECT_EQ(Files(), Names{"readme.txt"});
}

TEST_F(DirectoryTest, SearchPatternsAndTheirFolder) {
    reader->SetFileFilter(nullptr);
    // A pattern other than *.* filters by name, and the search folder is the path without the
    // pattern.
    reader->SetSearchPath((folder.Native() + "/r*").c_str());
    EXPECT_EQ(Files(), Names{"readme.txt"});
    EXPECT_EQ(std::string(reader->GetSearchFolder()), folder.Native());
    reader->SetSearchPath(folder.Native().c_str());  // a folder without pattern: everything in it
    EXPECT_EQ(reader->GetFileCount(), 8);
    // Separators may be mixed, and the empty sub2 lists neither files nor folders.
    reader->SetSearchPath((folder.Native() + "/sub2\\*.*").c_str());
    EXPECT_EQ(reader->GetFileCount(), 0);
    EXPECT_EQ(reader->GetFolderCount(), 0);
}

TEST_F(DirectoryTest, MissingFolderAndBadIndexesGiveNothing) {
    reader->SetFileFilter("DLL");
    reader->SetSearchPath(Pattern().c_str());
    // An index below 0 or at the count gives null, not a name.
    EXPECT_EQ(reader->GetFileName(-1), nullptr);
    EXPECT_EQ(reader->GetFileName(reader->GetFileCount()), nullptr);
    EXPECT_EQ(reader->GetFolderName(2), nullptr);
    // Each bad path follows a good listing, which shows that it clears the old listing instead of
    // keeping it.
    for (const char* pattern : {"/no/such/folder\\*.*", "", static_cast<const char*>(nullptr)}) {
        reader->SetSearchPath(Pattern().c_str());
        reader->SetSearchPath(pattern);
        EXPECT_EQ(reader->GetFileCount(), 0);
        EXPECT_EQ(reader->GetFolderCount(), 0);
    }
}

}  // namespace
