/*
 * Tests for Vek_List, a growable array of pointers, and Vek_String, a heap text buffer. For lists
 * they cover the growth steps, indices out of range, filling with nulls, Allocate bounds and huge
 * requests. For strings they cover null versus empty text, the 65534-character limit, arguments
 * that point into the string's own text, and MakeFULLName. GrowableList only exposes the protected
 * IncreaseRealListLength. P makes distinct integer-valued pointers that are compared and never
 * dereferenced.
 */
#include <gtest/gtest.h>

#include <string>

#include "morvane/vek_list.h"
#include "morvane/vek_string.h"

namespace {

struct GrowableList : Vek_List {
    using Vek_List::IncreaseRealListLength;
};

// P(0) is null, so tests that need non-null items start at P(1).
void* P(intptr_t n) { return reinterpret_cast<void*>(n); }

}  // namespace

TEST(VekList, GrowsByAQuarterPlus32) {
    // Worked example: the first append allocates 32 slots. The 33rd append grows to 32 + 32/4 + 32
    // = 72, and the 73rd grows to 72 + 18 + 32 = 122.
    struct Case {
        int appends;
        int capacity;
    } cases[] = {{1, 32}, {32, 32}, {33, 72}, {73, 122}};
    for (const Case& c : cases) {
        Vek_List list;
        // AddItem returns the index of the new item; values are P(i + 1), so none of them is null.
        for (int i = 0; i < c.appends; ++i) ASSERT_EQ(list.AddItem(P(i + 1)), i);
        EXPECT_EQ(list.GetCapacity(), c.capacity) << c.appends << " appends";
        EXPECT_EQ(list.GetItem(c.appends - 1), P(c.appends));
    }
}

// Reads out of range return null. Removes and sets out of range are ignored, and a negative insert
// reports false; none of these change the count.
TEST(VekList, IndicesOutOfRangeNeverFault) {
    Vek_List list;
    list.AddItem(P(1));
    list.AddItem(P(2));
    list.AddItem(P(3));
    EXPECT_EQ(list.GetItem(-1), nullptr);
    EXPECT_EQ(list.GetItem(3), nullptr);
    list.RemoveItem(3);
    list.RemoveItem(-1);
    EXPECT_EQ(list.GetItemCount(), 3);
    list.SetItem(P(9), -4);
    EXPECT_EQ(list.GetItemCount(), 3);
    EXPECT_FALSE(list.InsertItem(P(9), -1));

    EXPECT_TRUE(list.InsertItem(P(7), 7));  // beyond count: appended
    EXPECT_EQ(list.GetItem(3), P(7));
    EXPECT_TRUE(list.InsertItem(P(0), 0));  // everything moves up
    EXPECT_EQ(list.GetItem(0), P(0));
    EXPECT_EQ(list.GetItem(1), P(1));
    // The list is P(0), P(1), P(2), P(3), P(7); removing index 1 shifts P(2) down into it.
    list.RemoveItem(1);
    EXPECT_EQ(list.GetItem(1), P(2));
}

TEST(VekList, SetItemExtendsWithNullsAndAddItemOrNullRefills) {
    Vek_List list;
    // Setting index 5 on an empty list makes the count 6 and fills indices 0 to 4 with null.
    list.SetItem(P(5), 5);
    EXPECT_EQ(list.GetItemCount(), 6);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(list.GetItem(i), nullptr);
    EXPECT_EQ(list.GetItem(5), P(5));

    Vek_List gaps;
    gaps.AddItem(P(1));
    gaps.AddItem(nullptr);
    gaps.AddItem(P(3));
    // AddItemOrNULL reuses the first null slot, here 1. When no null slot is left it appends,
    // giving 3.
    EXPECT_EQ(gaps.AddItemOrNULL(P(2)), 1);
    EXPECT_EQ(gaps.AddItemOrNULL(P(4)), 3);
}

TEST(VekList, AllocateSetsTheCountAndRefusesBadSizes) {
    Vek_List list;
    for (int i = 0; i < 5; ++i) list.AddItem(P(i + 1));
    EXPECT_TRUE(list.Allocate(2));
    EXPECT_EQ(list.GetItemCount(), 2);
    EXPECT_TRUE(list.Allocate(4));
    // Growing the count again gives nulls, not the items that were cut off by Allocate(2).
    EXPECT_EQ(list.GetItem(3), nullptr);
    // A negative count would make the next append write before the array.
    EXPECT_FALSE(list.Allocate(-1));
    EXPECT_EQ(list.GetItemCount(), 4);
    EXPECT_EQ(list.AddItem(P(8)), 4);
}

TEST(VekList, HugeRequestsFailWithoutChangingTheList) {
    GrowableList list;
    list.AddItem(P(1));
    // An index this large is refused and the count stays 1.
    list.SetItem(P(2), 0x7FFFFFF0);
    EXPECT_EQ(list.GetItemCount(), 1);
    EXPECT_FALSE(list.Allocate(Vek_List::kMaxCapacity + 1));
    EXPECT_EQ(list.GetItemCount(), 1);
    // Growing below the count keeps every item in use.
    for (int i = 0; i < 100; ++i) list.AddItem(P(i));
    // Asking for less room than the 101 items in use still succeeds and keeps all of them.
    EXPECT_TRUE(list.IncreaseRealListLength(3));
    EXPECT_EQ(list.GetItemCount(), 101);
    EXPECT_EQ(list.GetItem(100), P(99));
}

TEST(VekString, NoTextEmptyTextAndLimits) {
    Vek_String s;
    // A default string holds null, not empty text; SetString("") and SetString(nullptr) keep the
    // two apart.
    EXPECT_EQ(s.GetString(), nullptr);
    s.SetString("");
    ASSERT_NE(s.GetString(), nullptr);
    EXPECT_STREQ(s.GetString(), "");
    s.SetString(nullptr);
    EXPECT_EQ(s.GetString(), nullptr);
    s.AddString("abc");
    EXPECT_STREQ(s.GetString(), "abc");

    std::string big(70000, 'x');
    // Text is cut to 65534 characters, and a later AddString adds nothing once the string is full.
    s.SetString(big.c_str());
    EXPECT_EQ(std::string(s.GetString()).size(), 65534u);
    s.AddString("y");
    EXPECT_EQ(std::string(s.GetString()).size(), 65534u);

    s.SetString("AbC");
    s.StrLwr();
    EXPECT_STREQ(s.GetString(), "abc");
    s.StrUpr();
    s.SetMaxCars(2);
    EXPECT_STREQ(s.GetString(), "AB");
    // SetMaxCars(2) cut the text to "AB"; a limit of 0 leaves it unchanged.
    s.SetMaxCars(0);
    EXPECT_STREQ(s.GetString(), "AB");
}

// A string given its own text, or a part of it, copies before it lets go of its old block.
TEST(VekString, TakesItsOwnText) {
    struct Case {
        const char* start;
        bool add;
        int offset;  // where in its own text the argument starts
        const char* expected;
    } cases[] = {{"abc", false, 0, "abc"},        {"abcdef", false, 3, "def"}, {"abc", true, 0, "abcabc"},
                 {"abcdef", true, 4, "abcdefef"}, {"", true, 0, ""},           {"x", false, 1, ""}};
    // With offset 1 on "x" the argument is the terminator, so the result is empty text, not null.
    for (const Case& c : cases) {
        Vek_String s;
        s.SetString(c.start);
        const char* own = s.GetString() + c.offset;
        if (c.add)
            s.AddString(own);
        else
            s.SetString(own);
        ASSERT_NE(s.GetString(), nullptr) << c.start;
        EXPECT_STREQ(s.GetString(), c.expected) << c.start << (c.add ? " add " : " set ") << c.offset;
    }
    // Near the limit the appended part of its own text is cut like any other.
    Vek_String s;
    std::string big(65530, 'x');
    s.SetString(big.c_str());
    // Worked example: 65530 characters plus a copy of themselves are cut to 65534, so only 4
    // characters are appended.
    s.AddString(s.GetString());
    EXPECT_EQ(std::string(s.GetString()), std::string(65534, 'x'));
}

TEST(VekString, MakeFullNameKeepsTheFileName) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"X:\\dir/sub\\file.dll", "file.dll"}, {"\\file.dll", "\\file.dll"}, {"file.dll", "file.dll"},
                 {"/usr/lib/a.so", "a.so"}};
    for (const Case& c : cases) {
        // MakeFULLName takes a writable buffer, so each case is first copied into one.
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%s", c.in);
        // The result is the text after the last / or \, in either style. A separator only at
        // position 0 is kept, as in "\\file.dll".
        EXPECT_STREQ(Vek_String::MakeFULLName(buffer), c.out) << c.in;
    }
    // A path of any length is read whole: its file name, never a name from the middle of it.
    for (size_t folder : {258, 300, 5000}) {
        std::string path = "/" + std::string(folder, 'd') + "/sub\\library.so";
        EXPECT_STREQ(Vek_String::MakeFULLName(path.data()), "library.so") << folder;
    }
}
