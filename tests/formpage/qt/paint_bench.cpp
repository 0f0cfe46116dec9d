// Repainting a full page: 400 fields, a quarter of them formulas evaluated on
// every paint. Run with "-iterations N" (or "-tickcounter") for a figure; under
// CTest it runs once.
#include "formfill/ui/fieldwindows.h"
#include "formfill/ui/tformular.h"
#include "formpage/qt/formfixture.h"
#include "shell/prompt.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

using namespace plavoro;
using namespace plavoro::test;

class PaintBench : public QObject {
    Q_OBJECT

private slots:
    void repaintFullPage() {
        FormFixture fx;
        // Form 3: every fourth field a number holding a formula over its
        // neighbour, the others texts.
        for (int i = 0; i < 400; ++i) {
            if (i % 4 == 3)
                fx.p->SetFieldValue(2, 1, i, ":=F1[" + std::to_string(i) + "]*2+1");
            else
                fx.p->SetFieldValue(2, 1, i, std::to_string(i * 7));
        }
        FixedPrompter prompter(Answer::Ok);
        TFormular form(*fx.p, 2, 1, &prompter);
        form.resize(1100, 900);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.controlCount(), 400);
        int formulas = 0;
        for (int i = 0; i < form.controlCount(); ++i)
            formulas += form.display(i)->hasFormula() ? 1 : 0;
        QCOMPARE(formulas, 100);
        bool ok = false;
        QVERIFY(form.FormulaResult(3, &ok).find("29") != std::string::npos);
        QVERIFY(ok);

        // The whole page with every field, as an expose of the page does.
        QImage img(form.canvas()->size(), QImage::Format_ARGB32_Premultiplied);
        QBENCHMARK {
            QPainter p(&img);
            form.canvas()->render(&p);
        }
        QVERIFY(prompter.asked.empty());
    }
};

QTEST_MAIN(PaintBench)
#include "paint_bench.moc"
