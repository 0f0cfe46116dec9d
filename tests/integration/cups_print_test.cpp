// Printing on a real print server: a private cupsd on its own port and
// folders with a cups-pdf queue, driven through "plavoro-cli print". The
// produced PDFs are checked for page count and page order (page texts).
#include "common/manyforms.h"
#include "common/printserver.h"
#include "common/testutil.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace plavoro::test {
namespace {

namespace fs = std::filesystem;

class CupsPrint : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!PrintServer::Available()) {
            skip_ = "needs root, cupsd, the cups-pdf backend and pdftotext";
            return;
        }
        server_ = new PrintServer;
        std::string why;
        if (!server_->Start(why)) {
            setupError_ = why;
            return;
        }
        project_ = dir_->path() + "/Druck.PRJ";
        std::string out, err;
        if (RunProgram(CliPath(),
                       {"--home", DemoDir(), "new", "--state", "BAY", "--name", "Druck", "--dir",
                        dir_->path(), "--template", DemoDir() + "/VORLAGEN/Wohnhaus BAY.PJT"},
                       &out, &err) != 0)
            setupError_ = "cannot create the demo project: " + err;
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (!skip_.empty())
            GTEST_SKIP() << skip_;
        ASSERT_TRUE(setupError_.empty()) << setupError_;
    }

    // Prints and waits for the queue's PDF; returns the page texts.
    std::vector<std::string> Print(const std::vector<std::string>& extra) {
        return PrintFile(project_, extra);
    }
    std::vector<std::string> PrintFile(const std::string& project,
                                       const std::vector<std::string>& extra) {
        for (const auto& e : fs::directory_iterator(server_->outDir()))
            fs::remove(e.path());
        std::vector<std::string> args = {"--home", DemoDir(),   "print",
                                         project,  "--printer", server_->queue()};
        args.insert(args.end(), extra.begin(), extra.end());
        std::string out, err;
        EXPECT_EQ(RunProgram(CliPath(), args, &out, &err, {server_->Env()}), 0) << err;
        std::string pdf;
        // A long document takes the queue a while.
        for (int i = 0; i < 1800 && pdf.empty(); ++i) {
            for (const auto& e : fs::directory_iterator(server_->outDir()))
                if (e.path().extension() == ".pdf")
                    pdf = e.path().string();
            if (pdf.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (pdf.empty()) {
            ADD_FAILURE() << "no PDF from the queue";
            return {};
        }
        // The backend writes the file before it finishes; wait until pdfinfo reads it.
        int pages = -1;
        for (int i = 0; i < 100 && pages < 0; ++i) {
            std::string info;
            if (RunProgram("/usr/bin/pdfinfo", {pdf}, &info) == 0) {
                std::istringstream in(info);
                std::string line;
                while (std::getline(in, line))
                    if (line.rfind("Pages:", 0) == 0)
                        pages = std::stoi(line.substr(6));
            }
            if (pages < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::vector<std::string> texts;
        for (int p = 1; p <= pages; ++p) {
            std::string text;
            RunProgram("/usr/bin/pdftotext",
                       {"-f", std::to_string(p), "-l", std::to_string(p), pdf, "-"}, &text);
            texts.push_back(text);
        }
        return texts;
    }

    static inline std::string skip_, setupError_, project_;
    static inline PrintServer* server_ = nullptr;
    static inline TempDir* dir_ = new TempDir;
};

TEST_F(CupsPrint, ThreeFormProjectPrintsEveryPageOnce) {
    // The new project holds the master data (2 pages), Bauantrag (3) and
    // Baubeschreibung (2).
    std::vector<std::string> pages = Print({});
    ASSERT_EQ(pages.size(), 7u);
    for (const auto& t : pages)
        EXPECT_FALSE(t.empty());
    // Pages of different forms differ.
    EXPECT_NE(pages[1], pages[2]);
    EXPECT_NE(pages[4], pages[5]);
}

TEST_F(CupsPrint, SingleFormRangeCopiesCollatedAndUncollated) {
    // Reference: pages 2 and 3 of Bauantrag once each.
    std::vector<std::string> once = Print({"--forms", "1", "--from", "2", "--to", "3"});
    ASSERT_EQ(once.size(), 2u);
    ASSERT_NE(once[0], once[1]);
    const std::string& p2 = once[0];
    const std::string& p3 = once[1];
    std::vector<std::string> uncollated =
        Print({"--forms", "1", "--from", "2", "--to", "3", "--copies", "2"});
    EXPECT_EQ(uncollated, (std::vector<std::string>{p2, p2, p3, p3}));
    std::vector<std::string> collated =
        Print({"--forms", "1", "--from", "2", "--to", "3", "--copies", "2", "--collate"});
    EXPECT_EQ(collated, (std::vector<std::string>{p2, p3, p2, p3}));
}

// A project of 255 forms prints every page of every form, in order.
TEST_F(CupsPrint, TwoHundredFiftyFiveFormsPrintEveryPage) {
    ASSERT_EQ(WriteManyFormProject(dir_->path(), "Gross"), "");
    std::vector<std::string> pages = PrintFile(dir_->path() + "/Gross.PRJ", {});
    ASSERT_EQ(pages.size(), static_cast<size_t>(2 + kManyForms - 1));
    for (int pos = 1; pos < kManyForms; ++pos)
        EXPECT_EQ(ManyFormPosition(pages[static_cast<size_t>(pos + 1)]), pos) << "page " << pos + 2;
}

TEST_F(CupsPrint, UnknownQueueFailsWithOneLine) {
    std::string out, err;
    EXPECT_NE(RunProgram(CliPath(),
                         {"--home", DemoDir(), "print", project_, "--printer", "no_such_queue"},
                         &out, &err, {server_->Env()}),
              0);
    EXPECT_NE(err.find("printer queue not found: no_such_queue"), std::string::npos) << err;
}

} // namespace
} // namespace plavoro::test
