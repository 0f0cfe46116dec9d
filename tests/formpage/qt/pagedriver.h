#pragma once
// Opens page windows of the fixture project the way the form view does and
// finds their field windows by object name, for the widget tests.
#include "appcore/ui/msgbox.h"
#include "formfill/ui/fieldwindows.h"
#include "formfill/ui/tformular.h"
#include "formpage/qt/formfixture.h"

#include <QApplication>
#include <QTest>

#include <memory>

namespace plavoro::test {

struct PageWindowDriver {
    std::unique_ptr<FormFixture> fx;
    std::unique_ptr<QtPrompter> prompter;
    std::unique_ptr<TFormular> form;

    void Start() {
        fx = std::make_unique<FormFixture>();
        prompter = std::make_unique<QtPrompter>(nullptr);
    }
    // Ends the window first: it may still write files of the fixture.
    void Stop() {
        if (prompter)
            prompter->setParent(nullptr);
        form.reset();
        prompter.reset();
        fx.reset();
    }
    TFormular* Open(int position, int page = 1) {
        if (prompter)
            prompter->setParent(nullptr);
        form.reset();
        form = std::make_unique<TFormular>(*fx->p, position, page, prompter.get());
        form->resize(900, 700);
        prompter->setParent(form.get());
        form->show();
        QApplication::setActiveWindow(form.get());
        if (!QTest::qWaitForWindowActive(form.get()))
            qWarning("page window not active");
        return form.get();
    }
    TBEdit* Editor(int i) {
        return form->findChild<TBEdit*>(QStringLiteral("TBEdit%1").arg(2000 + i));
    }
    TWEdit* Display(int i) {
        return form->findChild<TWEdit*>(QStringLiteral("TWEdit%1").arg(1000 + i));
    }
    void Focus(int i) {
        // After a message box the window manager hands the activation back.
        if (!form->isActiveWindow())
            QApplication::setActiveWindow(form.get());
        form->FocusControl(i);
        QTRY_VERIFY(Editor(i)->hasFocus());
    }
};

} // namespace plavoro::test
