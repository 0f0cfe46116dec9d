/*
 * Builds an XBau application message from a project and writes it to a file. ExportXbau loads the
 * mapping and fills the application from the project. It stops with the full list of missing data
 * before any PDF is made. Each chosen form then becomes a PDF attachment, made by FormPdf in a
 * temporary folder, and gets a file name of its own. The finished message is validated against the
 * schema and written only when there are no findings.
 */
#include "exchange/gfx/xbauexport.h"

#include "catalogue/catalogue.h"
#include "catalogue/pdfformset.h"
#include "exchange/xbau.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "print/gfx/pdfa.h"
#include "print/gfx/pdfexport.h"
#include "print/gfx/pdffill.h"
#include "project/projekt.h"

#include <QDate>
#include <QDateTime>
#include <QTemporaryDir>
#include <QUuid>

#include <set>

namespace plavoro {

// Keeps every form whose set is not kSetStammHouse, in the order p.formen() yields them.
std::vector<int> XbauDefaultForms(const Projekt& p) {
    std::vector<int> out;
    for (const auto& f : p.formen())
        if (f->satz != kSetStammHouse)
            out.push_back(f->position);
    return out;
}

namespace {

// The PDF of one form: the filled official PDF of an imported form, the
// program's own export otherwise.
bool FormPdf(Projekt& p, int pos, const XbauExportRequest& rq, const std::string& work,
             std::string& bytes, std::string& error) {
    const FormListe* f = p.FindForm(pos);
    if (!f)
        return false;
    // An empty path means the form set holds no official PDF for this set and number, so the
    // program's own export below is used instead.
    const std::string official = FindPdfFormFile(p.formSetFolder, f->satz, f->nummer);
    if (!official.empty()) {
        const std::string out = work + "official.pdf";
        std::string why;
        if (!FillOfficialPdf(p, pos, rq.render, out, why)) {
            error = Utf8FromCp1252(why);
            return false;
        }
        // Portals take PDF/A only: the authority's form is written again as one.
        const std::string archival = work + "official-a.pdf";
        // When PDF/A is off, or the conversion does not return a value above zero, the plain
        // filled PDF is read. Both work files are removed either way, so nothing piles up per
        // form.
        const bool converted = rq.pdfA && ConvertToPdfA(out, archival) > 0;
        auto b = ReadFileBytes(converted ? archival : out);
        (void)RemoveFile(out);
        (void)RemoveFile(archival);
        if (!b)
            return false;
        bytes = std::move(*b);
        return true;
    }
    PdfExportRequest pr;
    pr.mode = PdfMode::Save;
    pr.programFolder = work; // its work folder "PDF" lies inside
    // Only the first selection slot holds the position and every other slot is -1, so the export
    // draws exactly this one form.
    pr.selection.fill(-1);
    pr.selection[0] = pos;
    pr.render = rq.render;
    pr.pdfA = rq.pdfA;
    PdfExportResult r = ExportPdf(pr, p);
    if (!r.ok)
        return false;
    // The exported file is read and then deleted. A failed read returns false with `error` left
    // empty.
    auto b = ReadFileBytes(r.targetFile);
    (void)RemoveFile(r.targetFile);
    if (!b)
        return false;
    bytes = std::move(*b);
    return true;
}

} // namespace

XbauExportResult ExportXbau(const XbauExportRequest& rq, Projekt& p, const std::string& outFile) {
    XbauExportResult res;
    const XbauMapping m = XbauMapping::Load(XbauMappingFile(rq.programFolder));
    XbauAntrag a = XbauFromProject(p, m);
    a.behoerdeKennung = rq.behoerdeKennung;
    a.behoerdeName = rq.behoerdeName;
    // Missing data first: the user gets all of them at once, before any PDF is made.
    res.missing = XbauMissing(a);
    if (!res.missing.empty()) {
        res.error = XbauMissingText(res.missing);
        return res;
    }

    // The temporary folder and its contents are removed when `tmp` goes out of scope, at every
    // return below.
    QTemporaryDir tmp;
    if (!tmp.isValid()) {
        res.error = "Kein Arbeitsordner f\xC3\xBCr die PDF-Anlagen.";
        return res;
    }
    const std::string work = tmp.path().toStdString() + "/";
    // An empty request takes the default forms. Positions that no longer name a form are skipped
    // in the loop.
    const std::vector<int> forms = rq.forms.empty() ? XbauDefaultForms(p) : rq.forms;
    const std::string today = QDate::currentDate().toString(Qt::ISODate).toStdString();
    std::set<std::string> names;
    for (int pos : forms) {
        const FormListe* f = p.FindForm(pos);
        if (!f)
            continue;
        XbauAttachment at;
        at.title = Utf8FromCp1252(PrintTitle(p, pos));
        at.code = m.Anlageart(f->satz, f->nummer);
        at.date = today;
        std::string why;
        // The first form that fails ends the export. Nothing has been written yet, so `outFile`
        // stays as it was.
        if (!FormPdf(p, pos, rq, work, at.pdf, why)) {
            res.error = "Die PDF-Datei des Formulars \xE2\x80\x9E" + at.title +
                        "\xE2\x80\x9C konnte nicht erstellt werden" +
                        (why.empty() ? std::string(".") : ": " + why);
            return res;
        }
        // Every attachment needs a name of its own.
        std::string name = XbauFileName(at.title);
        // The stem drops the last four characters, the ".pdf" the loop appends again. A second
        // "Bauantrag.pdf" becomes "Bauantrag (2).pdf" and a third becomes "Bauantrag (3).pdf".
        const std::string stem = name.substr(0, name.size() - 4);
        for (int n = 2; names.count(name); ++n)
            name = stem + " (" + std::to_string(n) + ").pdf";
        names.insert(name);
        at.fileName = name;
        a.anlagen.push_back(std::move(at));
    }
    a.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    // The local time is given its own UTC offset so that the ISO text carries it, for example
    // "+01:00".
    a.created = QDateTime::currentDateTime()
                    .toOffsetFromUtc(QDateTime::currentDateTime().offsetFromUtc())
                    .toString(Qt::ISODate)
                    .toStdString();
    const std::string xml = BuildXbauMessage(a, m);
    // Only the first finding goes into the error text; the caller gets the whole list in
    // `res.findings`.
    res.findings = ValidateXbauMessage(xml, XbauSchemaFile(rq.programFolder));
    if (!res.findings.empty()) {
        res.error = "Die XBau-Nachricht ist ung\xC3\xBCltig und wurde nicht geschrieben: " +
                    res.findings.front();
        return res;
    }
    std::string why;
    // This point is reached only with no findings, so an invalid message never reaches the disk.
    if (!WriteFileAtomic(outFile, xml, &why)) {
        res.error = "Die XBau-Nachricht konnte nicht geschrieben werden: " + why;
        return res;
    }
    res.ok = true;
    // This counts the attachments actually added, which can be fewer than the requested positions
    // when some were skipped.
    res.attachments = static_cast<int>(a.anlagen.size());
    res.bytes = xml.size();
    return res;
}

} // namespace plavoro
