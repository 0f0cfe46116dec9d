// plavoro-cli house-file on a project of the demo installation: the tree as
// JSON, filing a form and adding pictures, each saved to the file.
#include "common/testutil.h"
#include "platform/fsutil.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace plavoro::test;

namespace {

// dir is declared before project, so it is built first and its path is ready when project is
// initialised. The name carries a space and non-ASCII bytes.
struct Cli {
    TempDir dir;
    std::string project = dir.path() + "/Haus M\xC3\xBC\xC3\x9Fig.PRJ"; // UTF-8 on disk
    int Run(std::vector<std::string> args, QJsonObject* json = nullptr,
            std::string* err = nullptr) {
        // Every run reads the demo installation, whose house-file outline fills positions 1 to 15
        // of the new project.
        args.insert(args.begin(), {"--home", DemoDir()});
        std::string out, e;
        const int rc = RunProgram(CliPath(), args, &out, &e);
        if (json)
            *json = QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
        if (err)
            *err = e;
        return rc;
    }
};

// The node at `position`, searched through the whole tree.
QJsonObject Node(const QJsonArray& nodes, int position) {
    for (const QJsonValue& v : nodes) {
        const QJsonObject o = v.toObject();
        if (o["position"].toInt() == position)
            return o;
        QJsonObject c = Node(o["children"].toArray(), position);
        if (!c.isEmpty())
            return c;
    }
    return QJsonObject();
}

std::vector<int> Order(const QJsonObject& tree) {
    // printOrder lists positions in the order the house file prints them.
    std::vector<int> out;
    for (const QJsonValue& v : tree["printOrder"].toArray())
        out.push_back(v.toInt());
    return out;
}

} // namespace

TEST(HouseFileCli, FilesFormsAndPicturesAndSaves) {
    Cli cli;
    std::string err;
    ASSERT_EQ(cli.Run({"new", "--state", "BAY", "--name", "Haus M\xC3\xBC\xC3\x9Fig", "--dir",
                       cli.dir.path(), "--house-file"},
                      nullptr, &err),
              0)
        << err;
    ASSERT_EQ(cli.Run({"add-form", cli.project, "--set", "0", "--number", "1"}), 0); // 16
    QJsonObject tree;
    ASSERT_EQ(cli.Run({"house-file", cli.project}, &tree, &err), 0) << err;
    EXPECT_TRUE(tree["houseFile"].toBool());
    // Before anything is filed, the outline prints in position order.
    EXPECT_EQ(Order(tree), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(Node(tree["nodes"].toArray(), 3)["code"].toString(), "1.1.1");
    EXPECT_TRUE(Node(tree["nodes"].toArray(), 3)["folder"].toBool());

    // Into the level-2 folder 1.1.1: a level-3 entry right after it.
    ASSERT_EQ(
        cli.Run({"house-file", cli.project, "--file-form", "16", "--into", "1.1.1"}, &tree, &err),
        0)
        << err;
    QJsonObject filed = Node(tree["nodes"].toArray(), 16);
    // Folder 1.1.1 is at level 2. Filing into it appends one digit, giving a level-3 code.
    EXPECT_EQ(filed["code"].toString(), "1.1.1.1");
    EXPECT_EQ(filed["level"].toInt(), 3);
    EXPECT_TRUE(filed["filed"].toBool());

    // Pictures: a new document in folder 1.4.1, then a second page of it.
    const std::string png = cli.dir.path() + "/Pl\xC3\xA4n.png";
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(Qt::blue);
    ASSERT_TRUE(img.save(QString::fromStdString(png), "PNG"));
    ASSERT_EQ(
        cli.Run({"house-file", cli.project, "--add-picture", png, "--into", "1.4.1"}, &tree, &err),
        0)
        << err;
    // The new picture document takes the next free position, 17, after form 16.
    QJsonObject doc = Node(tree["nodes"].toArray(), 17);
    EXPECT_TRUE(doc["picture"].toBool());
    EXPECT_EQ(doc["pages"].toInt(), 1);
    ASSERT_EQ(
        cli.Run({"house-file", cli.project, "--add-picture", png, "--page-of", "17"}, &tree, &err),
        0)
        << err;
    EXPECT_EQ(Node(tree["nodes"].toArray(), 17)["pages"].toInt(), 2);

    // All of it is in the file.
    ASSERT_EQ(cli.Run({"house-file", cli.project}, &tree), 0);
    // Form 16 now prints right after its folder at position 3. Picture document 17 prints after
    // the last outline entry.
    EXPECT_EQ(Order(tree),
              (std::vector<int>{1, 2, 3, 16, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17}));
    EXPECT_EQ(Node(tree["nodes"].toArray(), 17)["pages"].toInt(), 2);

    struct Case {
        std::vector<std::string> args;
        const char* error;
    } refused[] = {
        {{"--file-form", "16", "--into", "1.1.2"}, "already filed"},
        {{"--file-form", "0", "--into", "1.1.2"}, "master-data"},
        {{"--file-form", "4", "--into", "1.1.2"}, "own forms"},
        {{"--file-form", "1", "--into", "1.2"}, "no folder"},
        {{"--file-form", "1", "--into", "7.7"}, "no node"},
        {{"--add-picture", cli.project, "--into", "1.4.1"}, "cannot read the picture"},
        {{"--add-picture", png, "--page-of", "16"}, "no picture document"},
        {{"--file-form", "16"}, "usage"},
    };
    const std::string before = ReadAll(cli.project);
    for (const Case& c : refused) {
        std::vector<std::string> args = {"house-file", cli.project};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_NE(cli.Run(args, nullptr, &err), 0) << c.error;
        EXPECT_NE(err.find(c.error), std::string::npos) << err;
    }
    EXPECT_EQ(ReadAll(cli.project), before);
}
