// Project names with umlauts and other CP1252 characters through plavoro-cli:
// new, summary, pdf (file name and bookmark) and files whose names hold CP1252
// bytes, as copied from an old Windows medium.
#include "common/testutil.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"

#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <dirent.h>

namespace plavoro {
namespace {

int Cli(const std::vector<std::string>& args, std::string* out = nullptr,
        std::string* err = nullptr) {
    std::vector<std::string> a{"--home", test::DemoDir()};
    a.insert(a.end(), args.begin(), args.end());
    return test::RunProgram(test::CliPath(), a, out, err, {"QT_QPA_PLATFORM=offscreen"});
}

QJsonObject Json(const std::string& out) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
}

// The titles of the top-level bookmarks (UTF-8).
std::vector<std::string> TopBookmarks(const std::string& file) {
    QPDF pdf;
    pdf.processFile(file.c_str());
    std::vector<std::string> out;
    for (auto& it : QPDFOutlineDocumentHelper(pdf).getTopLevelOutlines())
        out.push_back(it.getTitle());
    return out;
}

// The raw names of a folder.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> out;
    for (const DirEntry& e : ListDir(folder))
        out.push_back(e.name);
    std::sort(out.begin(), out.end());
    return out;
}

// UTF-8 names as typed; all of them exist in CP1252.
const char* const kNames[] = {"M\xC3\xBCller Neubau", "Stra\xC3\x9F\x65 1", "\xC3\x86r\xC3\xB8",
                              "\xC5\x92uvre", "Z\xC3\xBCrich-\xE2\x82\xAC"};

TEST(CliNames, NewSummaryAndPdfKeepTheName) {
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        test::TempDir dir;
        std::string out, err;
        ASSERT_EQ(Cli({"new", "--state", "BAY", "--name", name, "--dir", dir.path()}, &out, &err),
                  0)
            << err;
        const std::string prj = dir.path() + "/" + name + ".PRJ";
        EXPECT_EQ(Json(out)["file"].toString().toStdString(), prj);
        // The file on disk carries the UTF-8 name (and its backup the same).
        EXPECT_TRUE(FileExists(prj));
        for (const std::string& n : Names(dir.path()))
            EXPECT_TRUE(IsUtf8(n)) << n;

        ASSERT_EQ(Cli({"summary", prj}, &out, &err), 0) << err;
        EXPECT_EQ(Json(out)["name"].toString().toStdString(), name);

        // Without -o the PDF is named after the project, beside its file.
        ASSERT_EQ(Cli({"pdf", prj}, &out, &err), 0) << err;
        const std::string pdf = dir.path() + "/" + name + ".pdf";
        EXPECT_EQ(Json(out)["out"].toString().toStdString(), pdf);
        ASSERT_TRUE(FileExists(pdf));
        std::vector<std::string> marks = TopBookmarks(pdf);
        ASSERT_FALSE(marks.empty());
        EXPECT_EQ(marks.front(), name);
        std::string text;
        EXPECT_EQ(test::RunProgram("/usr/bin/pdftotext", {pdf, "-"}, &text), 0);
        // No work file of this export is left in the program's PDF folder
        // (other tests export other projects there at the same time).
        for (const std::string& n : Names(test::DemoDir() + "/pdf")) {
            if (n.rfind(name, 0) == 0) {
                EXPECT_EQ(n.find(".pages"), std::string::npos) << n;
            }
        }
    }
}

TEST(CliNames, NameOutsideCp1252IsRefusedBeforeAnyFileIsTouched) {
    test::TempDir dir;
    std::string err;
    EXPECT_NE(
        Cli({"new", "--state", "BAY", "--name", "\xE6\x97\xA5\xE6\x9C\xAC", "--dir", dir.path()},
            nullptr, &err),
        0);
    EXPECT_NE(err.find("Der Projektname enth\xC3\xA4lt ung\xC3\xBCltige Zeichen"),
              std::string::npos)
        << err;
    EXPECT_TRUE(Names(dir.path()).empty());
}

TEST(CliNames, FilesNamedInUtf8OrCp1252BytesBothOpen) {
    test::TempDir dir;
    std::string out, err;
    ASSERT_EQ(
        Cli({"new", "--state", "BAY", "--name", "M\xC3\xBCller", "--dir", dir.path()}, &out, &err),
        0)
        << err;
    const std::string utf8 = dir.path() + "/M\xC3\xBCller.PRJ";
    auto bytes = ReadFileBytes(utf8);
    ASSERT_TRUE(bytes);
    test::TempDir old;
    const std::string legacy = old.write("B\xE4r Alt.PRJ", *bytes);

    for (const std::string& path : {utf8, legacy}) {
        SCOPED_TRACE(path);
        ASSERT_EQ(Cli({"dump", path}, &out, &err), 0) << err;
        ASSERT_EQ(Cli({"summary", path}, &out, &err), 0) << err;
    }
    // The old file's name reads as CP1252, and saving writes back into it.
    ASSERT_EQ(Cli({"resave", legacy}, &out, &err), 0) << err;
    EXPECT_EQ(Json(out)["file"].toString(),
              QString::fromUtf8("%1/Bär Alt.PRJ").arg(QtPath(old.path())));
    EXPECT_EQ(Names(old.path()), (std::vector<std::string>{"B\xE4r Alt.BAK", "B\xE4r Alt.PRJ"}));
    ASSERT_EQ(Cli({"summary", legacy}, &out, &err), 0) << err;
    EXPECT_EQ(Json(out)["name"].toString(), QString::fromUtf8("Bär Alt"));
    // Its PDF gets a UTF-8 name and the bookmark the project's name.
    ASSERT_EQ(Cli({"pdf", legacy}, &out, &err), 0) << err;
    const std::string pdf = old.path() + "/B\xC3\xA4r Alt.pdf";
    ASSERT_TRUE(FileExists(pdf));
    EXPECT_EQ(TopBookmarks(pdf).front(), "B\xC3\xA4r Alt");
}

} // namespace
} // namespace plavoro
