// Repainting a full page: 400 fields, a quarter of them formulas evaluated on
// every paint. Run with "-iterations N" for a figure (the first iteration
// also fills the font caches); under CTest each benchmark runs once.
#include "appcore/prompt.h"
#include "formfill/ui/fieldwindows.h"
#include "formfill/ui/tformular.h"
#include "formpage/qt/formfixture.h"

#include <QImage>
#include <QPainter>
#include <QTest>

using namespace plavoro;
using namespace plavoro::test;

class PaintBench : public QObject {
    Q_OBJECT

    std::unique_ptr<FormFixture> fx;
    FixedPrompter prompter{Answer::Ok};
    std::unique_ptr<TFormular> form;

private slots:
    void initTestCase() {
        fx = std::make_unique<FormFixture>();
        // Form 3: every fourth field a number holding a formula over its
        // neighbour, the others texts.
        for (int i = 0; i < 400; ++i) {
            if (i % 4 == 3)
                fx->p->SetFieldValue(2, 1, i, ":=F1[" + std::to_string(i) + "]*2+1");
            else
                fx->p->SetFieldValue(2, 1, i, std::to_string(i * 7));
        }
        form = std::make_unique<TFormular>(*fx->p, 2, 1, &prompter);
        form->resize(1100, 900);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QCOMPARE(form->controlCount(), 400);
        int formulas = 0;
        for (int i = 0; i < form->controlCount(); ++i)
            formulas += form->display(i)->hasFormula() ? 1 : 0;
        QCOMPARE(formulas, 100);
        bool ok = false;
        QVERIFY(form->FormulaResult(3, &ok).find("29") != std::string::npos);
        QVERIFY(ok);
    }
    void cleanupTestCase() {
        form.reset();
        QVERIFY(prompter.asked.empty());
    }

    // The whole page with every field, as an expose of the page paints it.
    void repaintFullPage() {
        QImage img(form->canvas()->size(), QImage::Format_ARGB32_Premultiplied);
        QBENCHMARK {
            QPainter p(&img);
            form->canvas()->render(&p);
        }
    }

    // What an expose of the window paints: the visible part of the page.
    void repaintVisiblePart() {
        QImage img(form->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        QBENCHMARK {
            QPainter p(&img);
            form->viewport()->render(&p);
        }
    }

    // The share of the formulas: their hundred evaluations alone.
    void evaluateFormulas() {
        QBENCHMARK {
            for (int i = 3; i < 400; i += 4)
                form->FormulaResult(i);
        }
    }
};

QTEST_MAIN(PaintBench)
#include "paint_bench.moc"
