#pragma once
// The system's printers (CUPS queues through Qt PrintSupport) as print-run
// devices, and the printer list and descriptions the dialogs show. Header
// only, so the command-line tool can use it by linking Qt PrintSupport alone.
#include "platform/cp1252.h"
#include "print/gfx/printrun.h"
#include "print/papersize.h"
#include "print/printjob.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

namespace plavoro {

// The page size of a paper code: Qt's size of that code when it knows one,
// else the table's size in millimetres.
inline QPageSize PageSizeForPaper(int code, const PaperSize& paper) {
    QPageSize::PageSizeId id = QPageSize::id(code);
    if (code >= 1 && id != QPageSize::Custom)
        return QPageSize(id);
    return QPageSize(QSizeF(paper.width / 10.0, paper.length / 10.0), QPageSize::Millimeter,
                     QString(), QPageSize::FuzzyMatch);
}

// Installed queues as the system names them.
inline std::vector<std::string> SystemPrinterNames() {
    std::vector<std::string> out;
    for (const QString& n : QPrinterInfo::availablePrinterNames())
        out.push_back(Cp1252FromUtf8(n.toStdString()));
    return out;
}

inline std::string SystemDefaultPrinter() {
    return Cp1252FromUtf8(QPrinterInfo::defaultPrinterName().toStdString());
}

// LoadPrinterSettings: the current printer's default settings and its
// description; an unknown printer leaves both empty.
inline void LoadPrinterSettings(PrinterSettings& s) {
    s.devMode = DeviceMode{};
    s.info = PrinterInfo{};
    s.loaded = false;
    QPrinterInfo info =
        QPrinterInfo::printerInfo(QString::fromStdString(Utf8FromCp1252(s.printerName)));
    if (info.isNull())
        return;
    s.loaded = true;
    s.info.driver = Cp1252FromUtf8(info.makeAndModel().toStdString());
    s.info.location = Cp1252FromUtf8(info.location().toStdString());
    s.info.comment = Cp1252FromUtf8(info.description().toStdString());
    const QPageSize def = info.defaultPageSize();
    if (def.isValid()) {
        s.devMode.paperSize = def.windowsId();
        const QSizeF mm = def.size(QPageSize::Millimeter);
        s.devMode.paperWidth = static_cast<int>(mm.width() * 10 + 0.5);
        s.devMode.paperLength = static_cast<int>(mm.height() * 10 + 0.5);
    }
}

// What the user chose in the printer settings beyond the paper: two-sided
// printing and colour; the printer's defaults where nothing was chosen.
inline void ApplyPrinterChoices(const DeviceMode& dm, QPrinter& printer) {
    switch (dm.duplex) {
    case 1:
        printer.setDuplex(QPrinter::DuplexNone);
        break;
    case 2:
        printer.setDuplex(QPrinter::DuplexLongSide);
        break;
    case 3:
        printer.setDuplex(QPrinter::DuplexShortSide);
        break;
    default:
        break;
    }
    if (dm.color == 1)
        printer.setColorMode(QPrinter::GrayScale);
    else if (dm.color == 2)
        printer.setColorMode(QPrinter::Color);
}

// One document on a system printer. The program makes its copies itself, so
// the printer always gets one.
class QtPrinterDevice : public PrintDevice {
public:
    static std::unique_ptr<PrintDevice> Open(const std::string& printer, const DeviceMode& dm,
                                             int& err) {
        const QString name = QString::fromStdString(Utf8FromCp1252(printer));
        if (QPrinterInfo::printerInfo(name).isNull()) {
            err = 1801; // invalid printer name
            return nullptr;
        }
        auto d = std::unique_ptr<QtPrinterDevice>(new QtPrinterDevice);
        d->printer_.setPrinterName(name);
        if (!d->printer_.isValid()) {
            err = 1801;
            return nullptr;
        }
        d->printer_.setCopyCount(1);
        d->printer_.setCollateCopies(false);
        d->printer_.setFullPage(false);
        d->printer_.setPageSize(
            PageSizeForPaper(dm.paperSize, PaperSize{dm.paperWidth, dm.paperLength}));
        ApplyPrinterChoices(dm, d->printer_);
        d->Reset(dm);
        return d;
    }

    bool StartDoc(const std::string& documentName, int& err) override {
        printer_.setDocName(QString::fromStdString(Utf8FromCp1252(documentName)));
        errno = 0;
        if (!painter_.begin(&printer_)) {
            err = errno ? errno : 1;
            return false;
        }
        firstPage_ = true;
        return true;
    }
    void Reset(const DeviceMode& dm) override {
        printer_.setPageOrientation(dm.orientation == 2 ? QPageLayout::Landscape
                                                        : QPageLayout::Portrait);
    }
    bool StartPage() override {
        if (!painter_.isActive())
            return false;
        if (!firstPage_ && !printer_.newPage())
            return false;
        firstPage_ = false;
        painter_.resetTransform();
        return true;
    }
    DeviceCaps Caps() const override {
        DeviceCaps c;
        const int res = printer_.resolution();
        c.resX = c.resY = res;
        const QPageLayout layout = printer_.pageLayout();
        const QRect paint = layout.paintRectPixels(res);
        const QRect full = layout.fullRectPixels(res);
        c.offsetX = paint.x();
        c.offsetY = paint.y();
        c.printWidth = paint.width();
        c.printHeight = paint.height();
        c.physWidth = full.width();
        c.physHeight = full.height();
        return c;
    }
    QPainter& painter() override { return painter_; }
    void EndPage() override {}
    bool EndDoc() override { return painter_.end(); }
    void AbortDoc() override {
        printer_.abort();
        if (painter_.isActive())
            painter_.end();
    }

private:
    QtPrinterDevice() : printer_(QPrinter::HighResolution) {}
    QPrinter printer_;
    QPainter painter_;
    bool firstPage_ = true;
};

} // namespace plavoro
