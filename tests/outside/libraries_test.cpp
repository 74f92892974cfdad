// Every outside library is a channel library of the install folder: its file name, its type
// record and a channel from InitDLL.
#include <gtest/gtest.h>

#include <string>

#include "fixtures.h"
#include "morvane/outside/types.h"
#include "win32/guid.h"

namespace {

// One row of the parameter table: the file loaded from the install folder, the type GUID as text
// (compared with GuidToText of the exported record) and the name that both the type record and
// each made channel must report.
struct Library {
    const char* file;
    const char* type;
    const char* name;
};

class OutsideLibraryTest : public testing::TestWithParam<Library> {};

// Loads the library and checks every field of its exported type record, then makes two channels:
// they must be distinct objects, named as the record.
TEST_P(OutsideLibraryTest, ExportsItsTypeAndMakesChannels) {
    const Library& expected = GetParam();
    ChannelLibrary library(expected.file);
    ASSERT_TRUE(library.Loaded()) << win32::LastModuleError();
    ChannelType* type = library.Type();
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(win32::GuidToText(type->type), expected.type);
    // Every library listed exports a type whose base type is the type itself.
    EXPECT_EQ(type->baseType, type->type);
    EXPECT_STREQ(type->name, expected.name);
    EXPECT_EQ(type->version, 1);
    EXPECT_EQ(type->interfaceVersion, KRO_INTERFACE_VERSION);
    EXPECT_EQ(type->channelVersion, 1);
    EXPECT_EQ(type->flag, 0);

    auto first = library.Make<Vek_Channel>();
    auto second = library.Make<Vek_Channel>();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Two Make calls must give two different channels, so a library cannot hand out one shared
    // instance.
    EXPECT_NE(first, second);
    EXPECT_STREQ(first->GetChannelName(), expected.name);
    EXPECT_EQ(first->GetChildCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Outside, OutsideLibraryTest,
    testing::Values(Library{"Intakor.so", "0CC2F2C6-DEE0-3ECD-20EB-DB8BA16AE7A7", "File Loader"},
                    Library{"23738896-B101-A853-F06A-0FDAA293E189.so", "23738896-B101-A853-F06A-0FDAA293E189", "File Saver"},
                    Library{"Directory.so", "480D8399-EECA-49BE-99C3-A108868E5319", "Directory"},
                    Library{"A1497090-00B0-D1B5-C7A9-4205FD565B28.so", "A1497090-00B0-D1B5-C7A9-4205FD565B28", "File Dialog"},
                    Library{"7DFC6449-D828-6EAE-265D-6F5710A8BE8C.so", "7DFC6449-D828-6EAE-265D-6F5710A8BE8C", "Group Loader"}),
    [](const testing::TestParamInfo<Library>& info) {
        // gtest parameter names allow only letters, digits and underscores, so "File Loader"
        // becomes FileLoader.
        std::string name = info.param.name;
        std::erase(name, ' ');
        return name;
    });

}  // namespace
