#include "shell/ui/qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace plavoro {

bool InstallQtTranslations() {
    // Cleared when the application that owns it ends.
    static QPointer<QTranslator> installed;
    if (installed)
        return true;
    auto* t = new QTranslator(QCoreApplication::instance());
    // The program speaks German whatever the user's locale.
    if (!t->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"),
                 QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    installed = t;
    return true;
}

} // namespace plavoro
