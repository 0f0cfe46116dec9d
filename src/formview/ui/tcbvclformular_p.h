/*
 * Shared inline helpers for the form view sources: CP1252 message texts that U turns into Qt
 * strings, a keyboard-lock probe that reads the kernel's LED brightness files, tool icons painted
 * on demand, and a test for one special form. Nothing here keeps state, and each icon is painted
 * again on every call.
 */
#pragma once
// What the files of the form view share: its messages and drawn icons.
// Included only by formview/ui/tcbvclformular*.cpp.
#include "addressdb/database.h"
#include "addressdb/ui/adrdialogs.h"
#include "addressdb/ui/sidepanel.h"
#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "appcore/ui/msgbox.h"
#include "catalogue/catalogue.h"
#include "catalogue/lawlinks.h"
#include "catalogue/ui/helpopen.h"
#include "formfill/fieldkinds.h"
#include "formfill/masterdata.h"
#include "formfill/ui/fieldwindows.h"
#include "formfill/ui/tformular.h"
#include "formula/ui/ddedialogs.h"
#include "formview/ui/designdialogs.h"
#include "formview/ui/tcbbem.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "platform/gfx/programicons.h"
#include "print/printjob.h"
#include "print/ui/prevwindow.h"
#include "print/ui/printproject.h"
#include "project/projectview.h"
#include "project/projekt.h"
#include "project/ui/opendlg.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace plavoro {
namespace formview {

// CP1252 bytes, not UTF-8: the \xFC escape is a single byte, so the text has to go through U
// before it reaches a Qt widget.
inline const char* const kMsgLinkFailed = "DDE-Verkn\xFCpfung konnte nicht erstellt werden!";
inline const char* const kMsgNoWebHost =
    "Die Internetseiten des Herstellers sind nicht eingerichtet.";

// Turns a CP1252 byte string into a QString through FromCp1252; the message constants above are
// written for it.
inline QString U(const char* cp1252) {
    return FromCp1252(cp1252);
}

// Keyboard lock state from the keyboard LEDs the kernel exports.
inline bool LedOn(const QString& suffix) {
    // Each LED is a directory whose name ends in its function, so the caller passes that ending.
    // With several keyboards there are several matches, and any one that is lit is enough.
    const std::string leds = "/sys/class/leds";
    for (const DirEntry& e : ListDir(leds)) {
        if (!e.isDir || !QtPath(e.name).endsWith(suffix))
            continue;
        // brightness holds a decimal level. The read is capped at 64 bytes, and a read that yields
        // nothing leaves this LED out.
        auto level = ReadFileBytes(leds + "/" + e.name + "/brightness", 64);
        if (level && QByteArray::fromStdString(*level).trimmed().toInt() > 0)
            return true;
    }
    // When no matching LED is lit, or there are none at all, the lock counts as off.
    return false;
}

// Small drawn pictures for the tools that have no standard icon.
inline QIcon DrawnIcon(const char* name) {
    // Each call paints a fresh 20 x 20 pixmap on a transparent ground. A name that matches no
    // branch yields an empty, fully transparent icon.
    const std::string n(name);
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.5));
    QFont f = p.font();
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    if (n == "HLinie") {
        p.drawLine(3, 10, 17, 10);
    } else if (n == "VLinie") {
        p.drawLine(10, 3, 10, 17);
    } else if (n == "SLinie") {
        p.drawLine(3, 3, 17, 17);
    } else if (n == "Rechteck") {
        p.drawRect(3, 5, 14, 10);
    } else if (n == "Eingabefeld") {
        p.setPen(QPen(Qt::darkBlue, 1));
        p.drawRect(2, 6, 16, 9);
        p.drawLine(5, 8, 5, 13);
    } else if (n == "Tabulatorfolge") {
        p.drawText(QRect(0, 0, 20, 20), Qt::AlignCenter, QStringLiteral("1\u21922"));
    } else if (n == "Grafik") {
        p.setPen(QPen(Qt::darkGreen, 1));
        p.drawRect(2, 4, 16, 12);
        p.drawLine(3, 15, 8, 9);
        p.drawLine(8, 9, 12, 13);
        p.drawLine(12, 13, 17, 7);
    } else if (n == "StatischerText") {
        f.setPixelSize(15);
        p.setFont(f);
        p.drawText(QRect(0, 0, 20, 20), Qt::AlignCenter, QStringLiteral("T"));
    } else if (n == "Stempel") {
        p.setPen(QPen(Qt::darkRed, 1.5));
        p.drawEllipse(3, 3, 14, 14);
        p.drawEllipse(7, 7, 6, 6);
    } else if (n == "Lineal") {
        p.setPen(QPen(Qt::black, 1));
        p.drawRect(1, 6, 18, 8);
        // Ticks fall at x = 4, 7, 10, 13 and 16. An odd x gives a short tick down to y 9 and an
        // even x a long one down to y 11, so they run long, short, long, short, long.
        for (int x = 4; x < 18; x += 3)
            p.drawLine(x, 6, x, x % 2 ? 9 : 11);
    } else if (n == "FormelBtn") {
        QFont it = f;
        it.setItalic(true);
        it.setPixelSize(12);
        p.setFont(it);
        p.drawText(QRect(0, 0, 20, 20), Qt::AlignCenter, QStringLiteral("fx"));
    } else if (n == "Gesetz") {
        // The law text: a paragraph sign on a page.
        p.setPen(QPen(Qt::darkGray, 1));
        p.setBrush(Qt::white);
        p.drawRect(3, 1, 14, 18);
        p.setPen(QPen(Qt::darkBlue, 1));
        f.setPixelSize(13);
        p.setFont(f);
        p.drawText(QRect(3, 1, 14, 18), Qt::AlignCenter, QStringLiteral("\u00A7"));
    } else if (n == "Entwurf" || n == "EntwurfEnde") {
        p.setPen(QPen(QColor(150, 90, 0), 2.5));
        p.drawLine(4, 16, 15, 5);
        if (n == "EntwurfEnde") {
            p.setPen(QPen(Qt::red, 1.5));
            p.drawLine(3, 3, 17, 17);
        }
    }
    return QIcon(pm);
}

// True only for a non-null form with satz 0 and nummer 99. A null pointer gives false instead of
// being dereferenced.
inline bool MasterForm(const FormListe* f) {
    return f && f->satz == 0 && f->nummer == 99;
}

} // namespace formview
} // namespace plavoro
