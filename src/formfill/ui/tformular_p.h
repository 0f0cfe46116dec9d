#pragma once
// What the files of the page window share: its messages and small helpers.
// Included only by formfill/ui/tformular*.cpp.
#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "appcore/ui/msgbox.h"
#include "catalogue/lawlinks.h"
#include "catalogue/pageimage_path.h"
#include "catalogue/pdfformset.h"
#include "catalogue/ui/helpopen.h"
#include "formfill/formcontext.h"
#include "formfill/gfx/pageorientation.h"
#include "formfill/pdfgroups.h"
#include "formfill/renderrules.h"
#include "formfill/ui/fieldwindows.h"
#include "formfill/validation.h"
#include "formula/evaluator.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "project/posexport.h"
#include "project/projekt.h"
#include "project/ui/opendlg.h"
#include "survey/ident.h"

#include <QFileInfo>
#include <QFontDialog>
#include <QFontMetrics>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <map>

namespace plavoro {

namespace formpage {

// Passes messages on to `target` from the event loop: a data link evaluated
// while a field paints must not open a message box inside the paint.
class DeferredPrompter : public Prompter {
public:
    DeferredPrompter(QObject* context, Prompter* target) : context_(context), target_(target) {}
    Answer Ask(const Message& m) override {
        Prompter* t = target_;
        QTimer::singleShot(0, context_, [t, m] { t->Ask(m); });
        return Answer::Ok;
    }

private:
    QObject* context_;
    Prompter* target_;
};

} // namespace formpage

namespace formpage {

inline int gFocusIndex = 0;

inline const char* const kMsgFormWithdrawn =
    "Dieses Formular ist in \nin der vorliegenden Version\nvon Orv-Plavoro nicht mehr verf\xFCgbar";
inline const char* const kMsgDeleteElement = "Soll dieses Element wirklich gel\xF6scht werden";
inline const char* const kMsgPageFull = "Es k\xF6nnen keine weiteren Felder eingef\xFCgt werden";
inline const char* const kMsgRemarkTitle = "Formularbemerkung";
inline const char* const kMsgRemarkPrompt = "Bemerkung zum Formular:";
inline const char* const kMsgPosNotWritten = "Die Fragendatei %s konnte nicht geschrieben werden.";

inline std::string WithName(const char* text, const std::string& name) {
    std::string s = text;
    if (size_t at = s.find("%s"); at != std::string::npos)
        s.replace(at, 2, name);
    return s;
}

// The rectangle spanned by two corners, whichever way it was dragged.
inline QRect RectBetween(QPoint a, QPoint b) {
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

// The status line of the authoring mode: place, width code and height.
inline QString AuthoringStatus(int x, int y, int widthCode, int height) {
    return QString::asprintf("x = %4i, y = %4i w = %4i h = %4i", x, y, widthCode, height);
}

// x and y of a new authoring line: (v + 3) / 5 * 5.
inline int RoundToFive(int v) {
    return (v + 3) / 5 * 5;
}
// x and y of a dragged field: down to a multiple of 5.
inline int DownToFive(int v) {
    return v >= 0 ? v / 5 * 5 : -((-v + 4) / 5 * 5);
}

} // namespace formpage

using namespace formpage;

} // namespace plavoro
