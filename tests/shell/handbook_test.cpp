// The handbook as it ships in the installation's help folder: every link and
// anchor it uses resolves, every picture it names exists (and every picture
// shipped is used), and every field kind's F1 topic has its anchor.
#include "catalogue/lawlinks.h"
#include "catalogue/ui/helpopen.h"
#include "common/testutil.h"
#include "formfill/fieldkinds.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

using namespace plavoro;
namespace fs = std::filesystem;

namespace {

const fs::path kHelp = fs::path(test::DemoDir()) / "HILFE";

// The values of every attribute `name`="..." in the page (the handbook writes
// attributes in lower case and in double quotes).
std::vector<std::string> Attributes(const std::string& html, const std::string& name) {
    std::vector<std::string> out;
    const std::string key = " " + name + "=\"";
    for (size_t at = html.find(key); at != std::string::npos; at = html.find(key, at + 1)) {
        const size_t from = at + key.size();
        const size_t to = html.find('"', from);
        if (to == std::string::npos)
            break;
        out.push_back(html.substr(from, to - from));
    }
    return out;
}

std::set<std::string> Anchors(const std::string& html) {
    std::set<std::string> out;
    for (const char* a : {"name", "id"})
        for (const std::string& v : Attributes(html, a))
            out.insert(v);
    return out;
}

bool External(const std::string& href) {
    return href.rfind("http://", 0) == 0 || href.rfind("https://", 0) == 0 ||
           href.rfind("mailto:", 0) == 0;
}

} // namespace

TEST(Handbook, LinksAnchorsAndPicturesResolve) {
    std::map<std::string, std::string> pages; // file name -> text, read once
    auto page = [&](const std::string& name) -> const std::string* {
        if (!pages.count(name)) {
            if (!fs::is_regular_file(kHelp / name))
                return nullptr;
            pages[name] = test::ReadAll((kHelp / name).string());
        }
        return &pages[name];
    };
    std::set<std::string> usedPictures;
    for (const char* doc : {"PLAVORO.html", "ErsteSchritte.html"}) {
        const std::string* html = page(doc);
        ASSERT_TRUE(html) << doc << " is not installed in " << kHelp;
        for (const std::string& href : Attributes(*html, "href")) {
            if (External(href))
                continue;
            const size_t hash = href.find('#');
            const std::string file = href.substr(0, hash);
            const std::string anchor = hash == std::string::npos ? "" : href.substr(hash + 1);
            const std::string* target = file.empty() ? html : page(file);
            ASSERT_TRUE(target) << doc << " links to the missing " << file;
            if (!anchor.empty()) {
                EXPECT_TRUE(Anchors(*target).count(anchor))
                    << doc << " links to " << href << ", which has no such anchor";
            }
        }
        for (const std::string& src : Attributes(*html, "src")) {
            EXPECT_TRUE(fs::is_regular_file(kHelp / src)) << doc << " shows the missing " << src;
            usedPictures.insert(fs::path(src).filename().string());
        }
        // No anchor is given twice, or a link would land on the wrong one.
        std::vector<std::string> all = Attributes(*html, "name");
        std::set<std::string> once(all.begin(), all.end());
        EXPECT_EQ(once.size(), all.size()) << doc << " defines an anchor twice";
    }
    ASSERT_TRUE(fs::is_directory(kHelp / "bilder"));
    for (const auto& e : fs::directory_iterator(kHelp / "bilder")) {
        EXPECT_TRUE(usedPictures.count(e.path().filename().string()))
            << e.path().filename() << " ships but no page shows it";
    }
}

TEST(Handbook, EveryFieldKindHasItsContextTopic) {
    const std::set<std::string> anchors = Anchors(test::ReadAll((kHelp / "PLAVORO.html").string()));
    ASSERT_FALSE(anchors.empty());
    EXPECT_TRUE(anchors.count(kHelpContentsAnchor));
    for (int kind = 0; kind <= kLastFieldKind; ++kind)
        for (bool formula : {false, true}) {
            EXPECT_TRUE(anchors.count(HelpAnchor(FieldHelpTopic(kind, formula))))
                << "F1 in a field of kind " << kind << (formula ? " with a formula" : "")
                << " finds no topic " << HelpAnchor(FieldHelpTopic(kind, formula));
        }
}
