/*
 * Builds the print preview. TPrevWindow covers the primary screen and keeps the project, form
 * position and page. Inside a sheet laid out by ComputePreviewGeometry it places a TAnzeigeSeite
 * view, and TPrevToolWindow's buttons call back into TPrevWindow::command. The page view reads the
 * current page, orientation and geometry from the frame on every paint and renders the form at
 * printer resolution, so layoutSheet must run after a page change or resize. Closing runs onClose
 * once; the window is not deleted on close, so its owner frees it.
 */
#include "print/ui/prevwindow.h"

#include "appcore/appstate.h"
#include "catalogue/catalogue.h"
#include "catalogue/feldpos.h"
#include "formfill/gfx/pageorientation.h"
#include "platform/cp1252.h"
#include "platform/gfx/programicons.h"
#include "print/gfx/printrun.h"
#include "print/gfx/renderpage.h"
#include "print/printjob.h"
#include "print/ui/printproject.h"
#include "project/projekt.h"

#include <QCloseEvent>

#include <algorithm>
#include <cmath>

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QToolButton>

namespace plavoro {

TAnzeigeSeite::TAnzeigeSeite(TPrevWindow& frame) : QWidget(&frame), frame_(frame) {
    setObjectName("TAnzeigeSeite");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}

void TAnzeigeSeite::paintEvent(QPaintEvent*) {
    QPainter pt(this);
    // The view already stands for the area between the margins, so the page
    // is drawn with no margins into the whole view. It is drawn as a printer
    // of this resolution draws it and scaled down to the view, so the text
    // keeps its room in the fields and the checkbox crosses their places,
    // which the renderer's whole-pixel steps would lose at screen size.
    constexpr int kDpi = 300;
    const PreviewGeometry& geo = frame_.geometryOfSheet();
    // The sheet is 21 cm wide portrait or 29.7 cm landscape, and the screen's dpi is derived from
    // its pixel width. A 794-pixel A4 sheet gives 794 / 8.27 ≈ 96 dpi and k ≈ 3.12, so a 700×990
    // view is rendered as a page of about 2187×3093 dots.
    const double sheetInches = (frame_.landscape() ? 29.7 : 21.0) / 2.54;
    // Before the first layout geo_.sheet.w may be 0; the widget's logical dpi is used then, and
    // the max below keeps k finite.
    const double screenDpi = geo.sheet.w > 0 ? geo.sheet.w / sheetInches : logicalDpiX();
    const double k = kDpi / std::max(1.0, screenDpi);
    PrinterPage pg;
    pg.resX = pg.resY = kDpi;
    // Each side is at least 1 dot, so the scale below never divides by zero.
    pg.pageWidth = pg.printWidth = std::max(1, static_cast<int>(std::lround(width() * k)));
    pg.pageHeight = pg.printHeight = std::max(1, static_cast<int>(std::lround(height() * k)));
    pg.offsetX = pg.offsetY = 0;
    pt.setRenderHint(QPainter::Antialiasing);
    pt.setRenderHint(QPainter::TextAntialiasing);
    pt.setRenderHint(QPainter::SmoothPixmapTransform);
    // Scales the printer-sized page back down to the view's pixels.
    pt.scale(double(width()) / pg.pageWidth, double(height()) / pg.pageHeight);
    RenderOptions o = RenderOptions::FromApp(App());
    o.margins = Margins{0, 0, 0, 0};
    o.landscape = frame_.landscape();
    PositionFormular pf;
    // The form's field positions are read anew on each paint rather than kept in the window.
    ReadFormDefinitions(frame_.project(), frame_.formPosition(), pf);
    o.preview = true;
    RenderPage(pt, pg, frame_.project(), frame_.formPosition(), pf, frame_.page(), o,
               RenderResources::ForProject(frame_.project()));
}

TPrevToolWindow::TPrevToolWindow(TPrevWindow& frame) : QWidget(&frame) {
    setObjectName("TPrevToolWindow");
    struct B {
        QToolButton** button;
        const char* name;
        ProgramIcon icon;
        const char* tip;
        int command;
    } buttons[] = {
        {&closeButton, "344", ProgramIcon::CloseWindow,
         "Schlie\xDF"
         "en",
         TPrevWindow::kClose},
        {&nextButton, "348", ProgramIcon::NextPage, "N\xE4\x63hste Seite", TPrevWindow::kNextPage},
        {&prevButton, "347", ProgramIcon::PreviousPage, "Vorige Seite", TPrevWindow::kPrevPage},
        {&printButton, "346", ProgramIcon::Print, "Drucken", TPrevWindow::kPrint},
    };
    // Buttons are stacked in 20-pixel slots from y = 5: 5, 25, 45 and 65.
    int y = 5;
    for (const B& b : buttons) {
        auto* t = new QToolButton(this);
        t->setObjectName(QString::fromLatin1(b.name));
        t->setIcon(GetProgramIcon(b.icon));
        t->setToolTip(FromCp1252(b.tip));
        t->setGeometry(5, y, 20, 20);
        y += 20;
        const int cmd = b.command;
        // cmd is copied because b is a loop reference. The frame is the connection's context, so
        // the connection ends with the frame.
        connect(t, &QToolButton::clicked, &frame, [&frame, cmd] { frame.command(cmd); });
        *b.button = t;
    }
}

// Without a project only the program name is returned. A copy count above 1 is added in
// parentheses, and forms of the user set get their remark added. For copy 2 on page 3 this gives
// "... - <title> (2) - Seite 3".
QString TPrevWindow::Caption(const Projekt* p, int formPos, int page) {
    QString c = QStringLiteral("Orv-Plavoro");
    if (!p)
        return c;
    std::string title = FormDisplayName(*p, formPos);
    if (const FormListe* f = p->FindForm(formPos)) {
        if (f->kopie > 1)
            title += " (" + std::to_string(f->kopie) + ")";
        if (f->satz == kSetUser)
            title += " " + f->bemerkung;
    }
    return c + " - " + FromCp1252(p->name) + " - " + FromCp1252(title) + " - Seite " +
           QString::number(page);
}

TPrevWindow::TPrevWindow(Projekt& p, int formPos, int page, const SettingsStore& store,
                         Prompter& prompter, QWidget* parent)
    : QWidget(parent, Qt::Window), p_(p), pos_(formPos), page_(std::max(1, page)), store_(store),
      prompter_(prompter) {
    setObjectName("TPrevWindow");
    // Closing only hides the window; whoever holds the pointer from OpenPreview deletes it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(Caption(&p_, pos_, page_));
    if (QScreen* s = QGuiApplication::primaryScreen())
        setGeometry(QRect(QPoint(0, 0), s->size()));
    view_ = new TAnzeigeSeite(*this);
    bar_ = new TPrevToolWindow(*this);
    bar_->setGeometry(0, 0, 30, std::max(0, height() - 20));
    // These visibility settings are set again by layoutSheet right after.
    bar_->nextButton->setVisible(pageCount() >= 2);
    bar_->prevButton->setVisible(false);
    layoutSheet();
    // A full-screen window without a frame to click: Escape closes it too.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setObjectName("EscapeClose");
    connect(escape, &QShortcut::activated, this, [this] { command(kClose); });
}

// Returns 0 when formPos names no form, which hides the next button and keeps the page from
// advancing.
int TPrevWindow::pageCount() const {
    const FormListe* f = p_.FindForm(pos_);
    return f ? f->pageCount() : 0;
}

// Recomputes everything that depends on the page: button visibility, the page's own orientation,
// the sheet geometry from the current margins and the view's place.
void TPrevWindow::layoutSheet() {
    bar_->nextButton->setVisible(page_ < pageCount());
    bar_->prevButton->setVisible(page_ >= 2);
    landscape_ = PageLandscape(p_, pos_, page_);
    geo_ = ComputePreviewGeometry(width(), height(), landscape_, CurrentMargins(App()));
    // Negative sizes from a very small window are clamped to 0.
    view_->setGeometry(geo_.view.x, geo_.view.y, std::max(0, geo_.view.w),
                       std::max(0, geo_.view.h));
    update();
}

void TPrevWindow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The bar is 30 pixels wide and runs to 20 pixels above the window's bottom.
    bar_->setGeometry(0, 0, 30, std::max(0, height() - 20));
    layoutSheet();
}

void TPrevWindow::paintEvent(QPaintEvent*) {
    QPainter pt(this);
    // Grey background, then a white sheet with a black border; the page view draws the page
    // between the margins on top.
    pt.fillRect(rect(), palette().color(QPalette::Mid));
    pt.fillRect(QRect(geo_.sheet.x, geo_.sheet.y, geo_.sheet.w, geo_.sheet.h), Qt::white);
    pt.setPen(Qt::black);
    pt.drawRect(QRect(geo_.sheet.x, geo_.sheet.y, geo_.sheet.w, geo_.sheet.h));
}

void TPrevWindow::command(int id) {
    switch (id) {
    case kNextPage:
        // At the last page this changes nothing but still lays the sheet out again.
        if (page_ < pageCount()) {
            ++page_;
            setWindowTitle(Caption(&p_, pos_, page_));
            view_->update();
        }
        layoutSheet();
        break;
    case kPrevPage:
        if (page_ > 1) {
            --page_;
            setWindowTitle(Caption(&p_, pos_, page_));
            view_->update();
        }
        layoutSheet();
        break;
    case kPrint: {
        // Printing from the preview replaces the shared prepared selection with just this form:
        // every slot -1, slot 0 the form position and count 1, before PrintProject runs.
        PreparedPrint& pp = PreparedSelection();
        pp.selection.fill(-1);
        pp.selection[0] = pos_;
        pp.count = 1;
        PrintProject(this, &p_, store_, prompter_);
        view_->update();
        break;
    }
    case kClose:
        close();
        break;
    default:
        break;
    }
}

void TPrevWindow::closeEvent(QCloseEvent* e) {
    // closing_ makes onClose run only for the first close event, even if close is called again.
    if (!closing_) {
        closing_ = true;
        if (onClose)
            onClose();
    }
    QWidget::closeEvent(e);
}

TPrevWindow* OpenPreview(Projekt& p, int formPos, int page, const SettingsStore& store,
                         Prompter& prompter) {
    // Created without a parent, so it is a top-level window; it takes the application's window
    // icon.
    auto* w = new TPrevWindow(p, formPos, page, store, prompter);
    w->setWindowIcon(QGuiApplication::windowIcon());
    w->show();
    return w;
}

} // namespace plavoro
