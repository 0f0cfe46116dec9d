// The export of the main window: the wait window, the worker thread working
// from a snapshot, the save step after it and its cancel.
#include "render/fixture.h"

#include "appcore/prompt.h"
#include "print/ui/pdfexportui.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>

using namespace plavoro;

// A Qt Test class; each private slot is one test, run in order by QTEST_MAIN.
class ExportUiTest : public QObject {
    Q_OBJECT

private:
    // Filled by the done callback; finished is what WaitFor polls.
    struct Run {
        bool finished = false;
        bool ok = false;
        std::string pdf;
    };

    // QTRY keeps the event loop running for up to 60 seconds, so the worker's completion and its
    // callback can arrive.
    void WaitFor(const Run& r) { QTRY_VERIFY_WITH_TIMEOUT(r.finished, 60000); }

private slots:
    void exportRunsFromASnapshotAndSavesTheChosenFile() {
        test::TempDir dir;
        std::string folder = test::WriteRenderFormSet(dir);
        auto p = test::MakeRenderProject(folder);
        // "vorher" is set before the start and "nachher" right after it; the text check at the end
        // shows the worker wrote the state captured at start.
        QVERIFY(p->SetFieldValue(0, 1, test::kText - 1, "vorher"));

        FixedPrompter prompter;
        Run run;
        std::string proposed;
        PdfExportStart st;
        st.mode = PdfMode::Save;
        st.programFolder = dir.path() + "/";
        st.prompter = &prompter;
        st.selection = WholeProjectSelection(*p, false);
        const std::string chosen = dir.file("kopie.pdf");
        st.chooser = [&](QWidget*, const std::string& name) {
            proposed = name;
            return chosen;
        };
        st.done = [&](bool ok, const std::string& pdf) {
            run.finished = true;
            run.ok = ok;
            run.pdf = pdf;
        };
        QWidget owner;
        QVERIFY(StartPdfExport(*p, st, &owner));
        // The user goes on typing while the PDF is written.
        QVERIFY(p->SetFieldValue(0, 1, test::kText - 1, "nachher"));
        // A second start while one export runs is refused.
        QVERIFY(!StartPdfExport(*p, st, &owner)); // one at a time
        auto* wait = owner.findChild<TcbPdfWait*>("TcbPdfWait");
        QVERIFY(wait);
        QCOMPARE(wait->windowTitle(), QStringLiteral("PDF-Info ..."));
        WaitFor(run);
        QVERIFY(run.ok);
        QVERIFY(!wait->isVisible());
        QVERIFY(!PdfExportRunning());
        QCOMPARE(proposed, std::string("Render.PDF"));
        QVERIFY(std::filesystem::exists(chosen));
        // The work-folder PDF is gone once copied to the chosen path.
        QVERIFY(!std::filesystem::exists(run.pdf)); // copied away
        QCOMPARE(prompter.asked.size(), size_t(1));
        QCOMPARE(prompter.asked[0].text, std::string(kMsgPdfSaved));

        std::string text;
        QCOMPARE(test::RunProgram("/usr/bin/pdftotext", {chosen, "-"}, &text), 0);
        QVERIFY(text.find("vorher") != std::string::npos);
        QVERIFY(text.find("nachher") == std::string::npos);
    }

    void cancelKeepsThePdfInTheWorkFolder() {
        test::TempDir dir;
        std::string folder = test::WriteRenderFormSet(dir);
        auto p = test::MakeRenderProject(folder);
        FixedPrompter prompter;
        Run run;
        PdfExportStart st;
        st.programFolder = dir.path() + "/";
        st.prompter = &prompter;
        st.selection = WholeProjectSelection(*p, false);
        // An empty choice counts as cancel: the run still succeeds, the PDF stays under
        // programFolder/PDF and nothing is prompted.
        st.chooser = [](QWidget*, const std::string&) { return std::string(); };
        st.done = [&](bool ok, const std::string& pdf) {
            run.finished = true;
            run.ok = ok;
            run.pdf = pdf;
        };
        QWidget owner;
        QVERIFY(StartPdfExport(*p, st, &owner));
        WaitFor(run);
        QVERIFY(run.ok);
        QCOMPARE(run.pdf, dir.path() + "/PDF/Render.pdf");
        QVERIFY(std::filesystem::exists(run.pdf));
        QVERIFY(prompter.asked.empty());
    }

    void waitTextBlinksEverySixTicks() {
        TcbPdfWait w;
        w.Start();
        auto* label = w.findChild<QLabel*>("Label2");
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("bitte warten ..."));
        QVERIFY(label->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(w.ticks() >= 6, 5000);
        w.Stop();
        const int t = w.ticks();
        // Visibility follows six-tick phases: ticks 0 to 5 visible, 6 to 11 hidden; with t = 7,
        // (7/6)%2 is 1, so hidden.
        QCOMPARE(label->isVisible(), (t / 6) % 2 == 0);
        QVERIFY(!w.isVisible());
    }
};

QTEST_MAIN(ExportUiTest)
#include "export_ui_test.moc"
