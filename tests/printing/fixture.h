#pragma once
// A small form set for print runs: state "HES" with form 1 (two pages),
// form 2 (three pages) and form 3 (one landscape page), plus the house-file
// set with one document; and a device that records what a run prints.
#include "catalogue/feldpos.h"
#include "common/testutil.h"
#include "print/gfx/printrun.h"
#include "project/projekt.h"

#include <QImage>
#include <QPainter>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace plavoro::test {

inline std::string PrintPosLine(int form, int page, int index) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02i%02i%04i%04i%04i%04i%c%03i%03i%04i\r\n", form, page, index,
                  400, 300 + 100 * index, 14, 'a', 40, 0, index);
    return buf;
}

// Returns the versioned form folder (with "/").
inline std::string WritePrintFormSet(const TempDir& dir) {
    const std::string v = "FORMULAR/9.80/";
    dir.write(v + "FKORRHES.SEQ", "Formulare\r\n"
                                  "1 0 0 0 0 0 0 0 0 0 0 |Bauantrag|\r\n"
                                  "2 0 0 0 0 0 0 0 0 0 0 |Baubeschreibung|\r\n"
                                  "3 0 0 1 0 0 0 0 0 0 0 |Lageplan quer|\r\n");
    dir.write(v + "FRAGEHES.pos", PrintPosLine(1, 1, 1) + PrintPosLine(1, 2, 1) +
                                      PrintPosLine(2, 1, 1) + PrintPosLine(2, 2, 1) +
                                      PrintPosLine(2, 3, 1) + PrintPosLine(3, 1, 1));
    for (int set = 1; set <= 11; ++set) {
        char name[32];
        std::snprintf(name, sizeof name, "FKORRA%02i.SEQ", set);
        std::string body = "Satz " + std::to_string(set) + "\r\n";
        if (set == 8)
            body += "1 0 0 0 0 0 1 0 0 0 1 |Hausakte|\r\n";
        dir.write(v + name, body);
    }
    dir.write(v + "FRAGEA08.pos", PrintPosLine(1, 1, 1));
    return dir.path() + "/" + v;
}

// Project "Druck" with forms 1, 2, 3 (positions 0, 1, 2) and, when asked,
// the house-file document (position 3).
inline std::unique_ptr<Projekt> MakePrintProject(const std::string& formSetFolder,
                                                 bool houseFile = false) {
    auto p = NewProjekt("/tmp/");
    p->name = "Druck";
    p->land = "HES";
    p->formSetFolder = formSetFolder;
    p->katalog.Load(formSetFolder, "HES");
    for (int form : {1, 2, 3})
        p->AddPendingForm(0, form);
    if (houseFile)
        p->AddPendingForm(8, 1);
    p->SyncForms(ScanSource(formSetFolder, "HES", nullptr));
    return p;
}

// One printed sheet as the recording device saw it.
struct Sheet {
    int form = -1; // project's current form when the page started
    int page = 0;  // page last reported to the progress display
    bool landscape = false;
    bool operator==(const Sheet&) const = default;
};

struct DeviceLog {
    std::string document;
    std::vector<Sheet> sheets;
    bool ended = false, aborted = false;
    int lastProgressPage = 0;
};

// Paints onto a small image; reports `caps` (a printable border may be
// simulated there) and records every sheet.
class RecordingDevice : public PrintDevice {
public:
    RecordingDevice(const Projekt& p, DeviceLog& log, DeviceCaps caps)
        : p_(p), log_(log), caps_(caps), image_(210, 297, QImage::Format_RGB32) {}
    bool StartDoc(const std::string& name, int& err) override {
        if (failStart) {
            err = failStart;
            return false;
        }
        log_.document = name;
        return true;
    }
    void Reset(const DeviceMode& dm) override { landscape_ = dm.orientation == 2; }
    bool StartPage() override {
        log_.sheets.push_back(Sheet{p_.aktuelleForm, log_.lastProgressPage, landscape_});
        image_.fill(Qt::white);
        return painter_.begin(&image_);
    }
    DeviceCaps Caps() const override {
        DeviceCaps c = caps_;
        if (landscape_) {
            std::swap(c.printWidth, c.printHeight);
            std::swap(c.physWidth, c.physHeight);
            std::swap(c.offsetX, c.offsetY);
        }
        return c;
    }
    QPainter& painter() override { return painter_; }
    void EndPage() override { painter_.end(); }
    bool EndDoc() override {
        log_.ended = true;
        return true;
    }
    void AbortDoc() override {
        if (painter_.isActive())
            painter_.end();
        log_.aborted = true;
    }
    int failStart = 0;

private:
    const Projekt& p_;
    DeviceLog& log_;
    DeviceCaps caps_;
    QImage image_;
    QPainter painter_;
    bool landscape_ = false;
};

// A4 at `dpi` with a printable border of `border` pixels on every side.
inline DeviceCaps A4Caps(int dpi, int border = 0) {
    DeviceCaps c;
    c.resX = c.resY = dpi;
    c.physWidth = 2100 * dpi / 254;
    c.physHeight = 2970 * dpi / 254;
    c.offsetX = c.offsetY = border;
    c.printWidth = c.physWidth - 2 * border;
    c.printHeight = c.physHeight - 2 * border;
    return c;
}

} // namespace plavoro::test
