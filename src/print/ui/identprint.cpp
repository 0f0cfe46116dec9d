/*
 * Offers the survey ident registers found in the program folder for selection, and prints the
 * chosen ones. The dialog keeps entries_ in step with the list rows by index. OK hands the
 * selected entries to the print callback. PrintIdentLists opens the named printer and measures the
 * page. It reads each register's file and draws the pages that LayoutIdentList lays out, ending
 * the whole job on the first file it cannot read.
 */
#include "print/ui/identprint.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/states.h"
#include "appcore/ui/band.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "print/margins.h"
#include "print/printjob.h"
#include "survey/ident.h"
#include "survey/identlist.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

#include <cerrno>

namespace plavoro {
namespace {

void TellPrintError(Prompter& prompter, int error) {
    prompter.Tell("Nr:" + std::to_string(error), "Fehler beim Drucken !", Icon::Error);
}

} // namespace

TCbIdentDruck::TCbIdentDruck(std::string programFolder, IdentListPrinter print, QWidget* parent)
    : QDialog(parent), print_(std::move(print)) {
    setObjectName(QStringLiteral("CbIdentDruck"));
    setWindowTitle(QStringLiteral("Drucken ..."));
    auto* lay = new QVBoxLayout(this);
    QLabel* title = nullptr;
    lay->addWidget(Band(QStringLiteral("Drucken der Identnummern f\u00fcr Erhebungsb\u00f6gen"),
                        &title, this));
    liste_ = new QListWidget(this);
    liste_->setObjectName(QStringLiteral("liste"));
    liste_->setSelectionMode(QAbstractItemView::MultiSelection);
    lay->addWidget(liste_);
    int pos = 0;
    for (const std::string& code : IdentRegisterStates(programFolder)) {
        // Row i of the list and entries_[i] describe the same register. A code that is not a state
        // code gets an empty display name.
        IdentListEntry e{pos++, IsStateCode(code) ? StateName(code) : std::string(), code};
        liste_->addItem(FromCp1252(e.name));
        entries_.push_back(e);
    }
    auto* row = new QHBoxLayout;
    auto* all = new QPushButton(QStringLiteral("&Alle"), this);
    all->setObjectName(QStringLiteral("BitBtn1"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Abbruch"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    row->addWidget(all);
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    lay->addLayout(row);
    connect(all, &QPushButton::clicked, this, [this] { ToggleAll(); });
    connect(ok, &QPushButton::clicked, this, [this] { Ok(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TCbIdentDruck::ToggleAll() {
    bool every = true;
    for (int i = 0; i < liste_->count(); ++i)
        every = every && liste_->item(i)->isSelected();
    // If every row is selected, or the last press selected all, this press clears all; otherwise
    // it selects all. For example, press once to select all, deselect one row, then press again:
    // every is false but allPressed_ is true, so all rows are cleared.
    bool select = !(every || allPressed_);
    for (int i = 0; i < liste_->count(); ++i)
        liste_->item(i)->setSelected(select);
    allPressed_ = select;
}

void TCbIdentDruck::Ok() {
    // Every selected register is printed; the list is not cut at a fixed count.
    std::vector<IdentListEntry> chosen;
    for (int i = 0; i < liste_->count(); ++i)
        if (liste_->item(i)->isSelected())
            chosen.push_back(entries_[static_cast<size_t>(i)]);
    // The callback runs only when at least one row is selected and a callback was given. The
    // dialog is accepted in every case.
    if (!chosen.empty() && print_)
        print_(chosen);
    accept();
}

void PrintIdentLists(const std::vector<IdentListEntry>& entries, const std::string& programFolder,
                     const std::string& printerName, const Margins& margins, Prompter& prompter) {
    if (entries.empty())
        return;
    // Printer names are kept in CP1252 and converted to UTF-8 for the lookup. An unknown printer
    // is reported as ENODEV before any page starts.
    QPrinterInfo info =
        QPrinterInfo::printerInfo(QString::fromStdString(Utf8FromCp1252(printerName)));
    if (info.isNull()) {
        TellPrintError(prompter, ENODEV);
        return;
    }
    QPrinter printer(info, QPrinter::HighResolution);
    std::vector<std::string> names;
    for (const auto& e : entries)
        names.push_back(e.name);
    printer.setDocName(FromCp1252(IdentListDocName(names)));
    QPainter painter;
    if (!printer.isValid() || !painter.begin(&printer)) {
        TellPrintError(prompter, EIO);
        return;
    }
    const QPageLayout layout = printer.pageLayout();
    const int res = printer.resolution();
    IdentListDevice d;
    d.dpiX = printer.logicalDpiX();
    d.dpiY = printer.logicalDpiY();
    // Page size and printable offset are taken in device pixels at the printer's own resolution.
    // Page size comes from the full page rectangle and the offset from the top-left of the
    // paintable rectangle.
    d.pageHeight = layout.fullRectPixels(res).height();
    d.offsetX = layout.paintRectPixels(res).left();
    d.offsetY = layout.paintRectPixels(res).top();
    d.marginLeft = margins.left;
    d.marginTop = margins.top;
    d.marginBottom = margins.bottom;
    d.marginRight = margins.right;
    d.pageWidth = layout.fullRectPixels(res).width();
    const QFontMetrics metrics = painter.fontMetrics();
    // The lambda holds a reference to metrics, so it can be used only while this function runs;
    // LayoutIdentList is called here.
    d.textWidth = [&metrics](const std::string& t) {
        return metrics.horizontalAdvance(FromCp1252(t));
    };
    const int ascent = painter.fontMetrics().ascent();
    bool firstPage = true;
    for (const auto& e : entries) {
        std::string path = IdentRegisterPath(programFolder, e.code);
        // Each register file is read with a limit of 64 MiB. A failure to read it aborts the whole
        // job, including pages already drawn for earlier registers.
        auto bytes = ReadFileBytes(path, size_t(64) << 20);
        if (!bytes) {
            prompter.Tell(kCaptionAttention,
                          "Datei mit Identifikationsnummern f\xFCr Erhebungsbogen nicht gefunden",
                          Icon::Warning);
            printer.abort();
            painter.end();
            return;
        }
        std::string stamp =
            QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm")).toStdString();
        for (const IdentListPage& pg : LayoutIdentList(*bytes, TextFromPath(path), stamp, d)) {
            // A new page is started before every page except the first, so the printout has no
            // blank leading sheet.
            if (!firstPage)
                printer.newPage();
            firstPage = false;
            for (const IdentListText& t : pg.texts)
                painter.drawText(QPoint(t.x, t.y + ascent), FromCp1252(t.text));
            painter.drawText(QPoint(pg.ruleX, pg.ruleY + ascent), QString(64, QLatin1Char('_')));
        }
    }
    if (!painter.end())
        TellPrintError(prompter, EIO);
}

// The callback captures folder and prompter by reference. This works because exec is modal and
// returns before this scope ends.
void ShowIdentListDialog(Prompter& prompter, QWidget* parent) {
    std::string folder = IdentEnv().programFolder;
    TCbIdentDruck dlg(
        folder,
        [&](const std::vector<IdentListEntry>& chosen) {
            PrintIdentLists(chosen, folder, CurrentPrinter().printerName, CurrentMargins(App()),
                            prompter);
        },
        parent);
    dlg.exec();
}

} // namespace plavoro
