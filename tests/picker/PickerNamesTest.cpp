// Names in the picker's cells in a real terminal: long and unusual names
// clipped on the screen and picked whole, wide and combining characters in
// their cells.
#include "picker/PickerTerminal.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

TEST_F(PickerTerminal, LongAndUnusualNamesAreShownClippedAndPickedWhole) {
    // A start-up directory whose path does not fit in row 1.
    std::string deep = "a-directory-whose-name-is-long-enough-to-push-the-header-out-of-its-row";
    fs::create_directories(fs::path(Work) / deep);
    Work += "/" + deep;
    std::string longName = "a-very-long-name-of-a-file.txt";
    MakeFile(longName, "long\n");
    MakeFile("Donn\xC3\xA9" "e.txt", "utf\n");
    MakeFile("tab\there.txt", "tab\n");
    ASSERT_TRUE(Start({CASECONV_PATH, "u"}));
    ASSERT_TRUE(WaitPage());
    std::string s = T.Capture();
    std::string header = RowOf(s, 1);
    std::string searchPath = Work + "/*.*";
    std::string tail = "\xE2\x80\xA6" + searchPath.substr(searchPath.size() - 54);
    EXPECT_EQ(header, "           Directory Of " + tail) << "79 cells: the path's end, marked";
    EXPECT_EQ(CellText(s, 1), "1 Donn\xC3\xA9" "e.txt");
    EXPECT_EQ(CellText(s, 2), "2 a-very-long-name\xE2\x80\xA6") << "19 cells at most, the cut marked";
    EXPECT_EQ(CellText(s, 3), "3 tab\xE2\x90\x89here.txt") << "a tab shows as its picture";
    EXPECT_EQ(RowOf(s, 3), CursorUpLine) << "nothing wrapped";
    TypeLine("2");
    ASSERT_TRUE(WaitPage());
    EXPECT_EQ(Contents(longName), "LONG\n");
    TypeLine("3");
    ASSERT_TRUE(WaitPage());
    EXPECT_EQ(Contents("tab\there.txt"), "TAB\n");
    LeaveThroughBanner();
}

// Each character takes the cells the terminal gives it: two for a wide
// one (an emoji too), none for a combining mark; a name cut at its cell's
// end never splits a wide character. A page turned and turned back is
// drawn cell for cell as it was, nothing left of the other page.
TEST_F(PickerTerminal, WideAndCombiningNamesTakeTheirCells) {
    MakeFiles(".", 64);
    const std::string wide = "\u65e5\u672c\u8a9e\u306e\u30d5\u30a1\u30a4\u30eb.txt";  // 日本語のファイル.txt
    for (const std::string& name : {std::string("ab\u65e5\u672c.txt"), std::string("cafe\u0301.txt"),
                                    std::string("emoji\U0001F600.txt"), wide})
        MakeFile(name, "wide\n");
    ASSERT_TRUE(Start({CASECONV_PATH, "u"}));
    ASSERT_TRUE(WaitPage([](const std::string& s) { return RowOf(s, 2).rfind("1 N001.TXT", 0) == 0; }));
    std::string firstPage = T.Capture(true);

    T.SendKeys({"PageDown"});
    ASSERT_TRUE(WaitPage([](const std::string& s) { return RowOf(s, 2).rfind("61 N061.TXT", 0) == 0; })) << T.Capture();
    std::string page = T.Capture();
    EXPECT_EQ(RowOf(page, 3),
              "65 ab\u65e5\u672c.txt       66 cafe\u0301.txt         67 emoji\U0001F600.txt      "
              "68 \u65e5\u672c\u8a9e\u306e\u30d5\u30a1\u30a4\u2026");
    EXPECT_EQ(RowOf(page, 4), CursorUpLine) << "nothing wrapped";

    T.SendKeys({"PageUp"});
    ASSERT_TRUE(WaitPage([](const std::string& s) { return RowOf(s, 2).rfind("1 N001.TXT", 0) == 0; })) << T.Capture();
    EXPECT_EQ(T.Capture(true), firstPage);

    T.SendKeys({"PageDown"});
    ASSERT_TRUE(WaitPage([](const std::string& s) { return RowOf(s, 2).rfind("61 N061.TXT", 0) == 0; })) << T.Capture();
    TypeLine("68");
    ASSERT_TRUE(WaitPage());
    EXPECT_EQ(Contents(wide), "WIDE\n") << "the name picked whole";
    LeaveThroughBanner();
}

}  // namespace
