/*
 * Tests the INI reader and writer. Reading matches section and key names without regard to case,
 * and the first of two same-named sections wins. Reading also trims spaces, strips only matched
 * quotes and cuts values to 259 characters. Writing changes only the lines it touches and keeps
 * comments, stray lines and unknown content. The file helpers return no value for a missing file,
 * do not create folders, and keep line breaks in a value from starting new lines.
 */
#include "platform/ini.h"

#include "common/testutil.h"
#include "platform/fsutil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace plavoro;
using plavoro::test::TempDir;

TEST(IniDocument, ReadsLikeThePrivateProfileRoutines) {
    // The text mixes a comment, a line with no '=', padding, single, double and unmatched quotes,
    // an empty value, a repeated section in other case and a later section.
    const std::string text = "; comment\r\n"
                             "garbage line without equals\r\n"
                             "[VM\\USER\\FORMAT]\r\n"
                             "  DEZIMAL = ,  \r\n"
                             "Quoted=\"a b\"\r\n"
                             "Single='x'\r\n"
                             "Half=\"open\r\n"
                             "Empty=\r\n"
                             "[vm\\user\\format]\r\n"
                             "DEZIMAL=second section loses\r\n"
                             "[Other]\r\n"
                             "k=v\r\n";
    IniDocument doc(text);
    struct Case {
        const char* section;
        const char* key;
        std::optional<std::string> want;
    } cases[] = {
        {"VM\\USER\\FORMAT", "DEZIMAL", ","},
        {"vm\\user\\format", "dezimal", ","}, // names ignore case; the first section wins
        {"VM\\USER\\FORMAT", "Quoted", "a b"},
        {"VM\\USER\\FORMAT", "Single", "x"},
        {"VM\\USER\\FORMAT", "Half", "\"open"},
        {"VM\\USER\\FORMAT", "Empty", ""},
        {"VM\\USER\\FORMAT", "Missing", std::nullopt},
        {"Nope", "k", std::nullopt},
        {"OTHER", "K", "v"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(doc.Get(c.section, c.key), c.want) << c.section << " / " << c.key;
}

TEST(IniDocument, ValuesAreCutAt259Characters) {
    IniDocument doc("[s]\nk=" + std::string(300, 'x') + "\n");
    // 300 characters in, 259 out.
    EXPECT_EQ(doc.Get("s", "k")->size(), 259u);
}

TEST(IniDocument, WritingKeepsEverythingElse) {
    const std::string text = "garbage\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n; note\r\n";
    IniDocument doc(text);
    doc.Set("a", "X", "9");   // replaces in place, any case
    doc.Set("A", "new", "n"); // goes after the section's last entry, before the blank line
    doc.Set("C", "z", "3");   // new section at the end
    // Setting no value removes the key and keeps the comment that followed it.
    doc.Set("B", "y", std::nullopt);
    EXPECT_EQ(doc.Text(), "garbage\r\n[A]\r\nX=9\r\nnew=n\r\n\r\n[B]\r\n; note\r\n[C]\r\nz=3\r\n");
}

TEST(IniFile, MissingFileReadsAsAbsentAndWriteCreatesIt) {
    TempDir dir;
    std::string f = dir.file("sub/none.ini");
    EXPECT_EQ(IniRead(f, "s", "k"), std::nullopt);
    // Writing does not create missing folders.
    EXPECT_FALSE(IniWrite(f, "s", "k", "v")) << "the folder does not exist";
    f = dir.file("a.ini");
    ASSERT_TRUE(IniWrite(f, "s", "k", "v"));
    EXPECT_EQ(IniRead(f, "S", "K"), "v");
    EXPECT_EQ(IniKeys(f, "s"), std::vector<std::string>{"k"});
}

TEST(IniFile, LineBreaksInAValueCannotSplitTheLine) {
    TempDir dir;
    std::string f = dir.file("a.ini");
    ASSERT_TRUE(IniWrite(f, "s", "k", "one\ntwo\r\n[evil]"));
    // Line breaks in the value cannot start a new section: only "s" exists afterwards.
    EXPECT_EQ(IniSections(f), std::vector<std::string>{"s"});
}

TEST(IniFile, HugeAndBrokenFilesReadWithoutCrashing) {
    TempDir dir;
    std::string big = "[s]\n" + std::string(1 << 20, 'a') + "\nk=" + std::string(100000, 'b') +
                      "\n[\n]\n=\n[[x]]]\nk2=ok";
    std::string f = dir.write("big.ini", big);
    EXPECT_EQ(IniRead(f, "s", "k")->size(), 259u);
    // "[[x]]]" is read as section "[x", and the malformed lines before it do not stop the reading.
    EXPECT_EQ(IniRead(f, "[x", "k2"), "ok");
    ASSERT_TRUE(IniWrite(f, "s", "added", "1"));
    std::string after = test::ReadAll(f);
    // Writing keeps the 1 MiB line that has no '='.
    EXPECT_NE(after.find(std::string(1 << 20, 'a')), std::string::npos) << "unknown content kept";
}
