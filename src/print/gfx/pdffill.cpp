/*
 * Fills an authority's official PDF form with a project's values and writes the result as updates
 * appended to the authority's file. FillOfficialPdf first turns each defined field that is linked
 * to a PDF field into text or a button on-state, via ShownText and OfficialPdfValue; then qpdf
 * reads signature locks and XFA presence from the original, Poppler sets the fields and saves its
 * changes, and AppendFixes adds a second update for widget values, button states, stray appearance
 * states and, with XFA present, the removal of XFA. Failures return false with a message in
 * `error`; notices report a broken signature or removed XFA.
 */
#include "print/gfx/pdffill.h"

#include "catalogue/feldpos.h"
#include "catalogue/pdfformset.h"
#include "formfill/fieldkinds.h"
#include "formfill/formcontext.h"
#include "formfill/masterdata.h"
#include "formula/evaluator.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "project/projekt.h"

#include "platform/fsutil.h"

// This qpdf macro is read by the qpdf headers, so it has to come before the first of them.
#define POINTERHOLDER_TRANSITION 4
#include <QBuffer>
#include <poppler-form.h>
#include <poppler-qt6.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFFormFieldObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>

namespace plavoro {

const char* const kMsgNoOfficialPdf = "Dieses Formular ist kein amtliches PDF-Formular.";
const char* const kMsgOfficialPdfFailed =
    "Das amtliche PDF-Formular konnte nicht geschrieben werden.";
const char* const kMsgOfficialPdfFieldFailed =
    "Das Feld \"%s\" des amtlichen PDF-Formulars konnte nicht gesetzt werden.";
const char* const kMsgOfficialPdfNoOption =
    "Der Wert \"%s\" ist im Feld \"%s\" des amtlichen PDF-Formulars nicht w\xE4hlbar.";
const char* const kMsgOfficialPdfSignatureBroken =
    "Das PDF-Formular ist digital signiert. Durch das Ausf\xFCllen wird die Signatur "
    "ung\xFCltig; die urspr\xFCngliche Fassung bleibt in der Datei erhalten.";
const char* const kMsgOfficialPdfXfaRemoved =
    "Der XFA-Teil des PDF-Formulars wurde entfernt, damit alle Programme die eingetragenen "
    "Werte zeigen.";

// Check boxes count as ticked when the text starts with X or x and give an empty value. Numeric
// kinds are formatted with the picture and number settings unless the text is empty or starts with
// '#'; everything else passes through unchanged.
std::string OfficialPdfValue(const std::string& text, int kind, const std::string& picture,
                             const NumberSettings& numbers, bool& checked) {
    checked = false;
    if (kind == kArtCheckbox) {
        checked = !text.empty() && (text[0] == 'X' || text[0] == 'x');
        return std::string();
    }
    if (IsNumericKind(kind) && !text.empty() && text[0] != '#')
        return NumberDisplayText(text, kind, picture, numbers);
    return text;
}

namespace {

// The value of one defined field as the page shows it: formulas evaluated.
std::string ShownText(const Projekt& p, int formPos, const PositionFormular& pf, int di,
                      const RenderOptions& o, int& kind, std::string& picture, bool& formula) {
    // The kind comes from the value record when it set one, otherwise from the definition; the
    // picture is the record's formula text, or empty without a record.
    formula = false;
    const FeldDef& d = pf[di];
    FieldBinding b = FieldBinding::ForDefinition(formPos, di, d);
    const FeldArray* rec = ValueRecord(p, b);
    kind = rec && rec->artGesetzt ? rec->art : d.art;
    picture = rec ? rec->formel : std::string();
    std::string text = FieldText(p, b);
    if (IsFormulaText(text)) {
        ProjektFormulaContext ctx(p, formPos, &pf);
        FormulaField self;
        // The master number is passed only for fields linked to master data; otherwise 0.
        self.stammNr = MasterLinked(p, b) ? d.stammNr : 0;
        self.page = d.seite;
        self.field = d.wertIndex;
        self.kind = kind;
        self.picture = picture;
        std::string out;
        EvaluateFieldFormula(text, ctx, self, o.numbers, out);
        // A formula result comes formatted already.
        formula = true;
        return out;
    }
    return text;
}

} // namespace

namespace {

// Installed once by FillOfficialPdf to drop Poppler's debug messages.
void QuietPoppler(const QString&, const QVariant&) {}

std::string Utf8(const QString& s) {
    return s.toUtf8().toStdString();
}

// The message for a field whose value the PDF did not take.
std::string FieldFailed(const std::string& nameUtf8) {
    // The name is converted to CP1252 for the message and cut to 300 bytes, leaving room for the
    // format text in the 512-byte buffer; snprintf truncates anything longer.
    char buf[512];
    std::snprintf(buf, sizeof buf, kMsgOfficialPdfFieldFailed,
                  Cp1252FromUtf8(nameUtf8).substr(0, 300).c_str());
    return buf;
}

// ---- what the authority's file says about XFA and signatures ----

struct SourceFacts {
    // True when the form dictionary has an XFA stream or array.
    bool xfa = false;
    // Filling any of these fields breaks a signature; `allLocked` when any
    // change does (a certification that permits none, or a lock on all).
    bool allLocked = false;
    std::set<std::string> lockedFields;
    // Each set is one "all except" lock; changing a field outside any such set breaks that lock.
    std::vector<std::set<std::string>> lockedAllBut; // locks "all except these"
};

// A non-array gives an empty set; non-string items are skipped and at most 10000 items are read.
std::set<std::string> NameSet(QPDFObjectHandle arr) {
    std::set<std::string> out;
    if (arr.isArray())
        for (int i = 0; i < arr.getArrayNItems() && i < 10000; ++i)
            if (arr.getArrayItem(i).isString())
                out.insert(arr.getArrayItem(i).getUTF8Value());
    return out;
}

// Without a form dictionary nothing is locked and there is no XFA.
SourceFacts ReadSourceFacts(QPDF& pdf) {
    SourceFacts f;
    QPDFObjectHandle root = pdf.getRoot();
    QPDFObjectHandle acro = root.getKey("/AcroForm");
    if (!acro.isDictionary())
        return f;
    QPDFObjectHandle xfa = acro.getKey("/XFA");
    f.xfa = xfa.isStream() || xfa.isArray();
    // A certification that permits no change at all.
    QPDFObjectHandle docmdp = root.getKey("/Perms").getKey("/DocMDP");
    QPDFObjectHandle refs =
        docmdp.isDictionary() ? docmdp.getKey("/Reference") : QPDFObjectHandle();
    // A DocMDP reference with permission P = 1 allows no change, so every filling breaks it; at
    // most 100 references are read.
    if (refs.isArray())
        for (int i = 0; i < refs.getArrayNItems() && i < 100; ++i) {
            QPDFObjectHandle p = refs.getArrayItem(i).getKey("/TransformParams").getKey("/P");
            if (p.isInteger() && p.getIntValue() == 1)
                f.allLocked = true;
        }
    // Locks of signed signature fields.
    QPDFAcroFormDocumentHelper af(pdf);
    for (QPDFFormFieldObjectHelper field : af.getFormFields()) {
        // Only signature fields that are signed, i.e. whose value is a dictionary, can lock
        // fields.
        if (field.getFieldType() != "/Sig" || !field.getValue().isDictionary())
            continue;
        QPDFObjectHandle lock = field.getInheritableFieldValue("/Lock");
        if (!lock.isDictionary())
            continue;
        QPDFObjectHandle action = lock.getKey("/Action");
        const std::string a = action.isName() ? action.getName() : std::string();
        if (a == "/All")
            f.allLocked = true;
        else if (a == "/Include")
            for (const std::string& n : NameSet(lock.getKey("/Fields")))
                f.lockedFields.insert(n);
        else if (a == "/Exclude")
            f.lockedAllBut.push_back(NameSet(lock.getKey("/Fields")));
    }
    return f;
}

// Nothing changed breaks nothing. With one lock "all except {A}", changing {A} gives false and
// changing {B} gives true; any change breaks a lock on all.
bool BreaksSignature(const SourceFacts& f, const std::set<std::string>& changed) {
    if (changed.empty())
        return false;
    if (f.allLocked)
        return true;
    for (const std::string& n : changed) {
        if (f.lockedFields.count(n))
            return true;
        for (const auto& except : f.lockedAllBut)
            if (!except.count(n))
                return true;
    }
    return false;
}

// The offset the file's last "startxref" names, or npos.
size_t LastXrefOffset(const std::string& bytes) {
    // Reads the decimal number after the last "startxref" (9 characters), skipping whitespace, up
    // to 12 digits; e.g. "startxref\n1234" in a file longer than 1234 bytes gives 1234. No digits
    // or an offset past the end gives npos.
    const size_t at = bytes.rfind("startxref");
    if (at == std::string::npos)
        return std::string::npos;
    size_t i = at + 9;
    while (i < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[i])))
        ++i;
    size_t v = 0, digits = 0;
    for (; i < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[i])) && digits < 12;
         ++i, ++digits)
        v = v * 10 + static_cast<size_t>(bytes[i] - '0');
    return digits && v < bytes.size() ? v : std::string::npos;
}

// The field a widget belongs to: the widget itself when it carries the
// field's name, else its parent.
QPDFObjectHandle FieldOf(QPDFObjectHandle widget) {
    // Without a dictionary as parent the widget stands for its own field.
    if (widget.hasKey("/T"))
        return widget;
    QPDFObjectHandle parent = widget.getKey("/Parent");
    return parent.isDictionary() ? parent : widget;
}

// Appends a second update that puts right what the filling library left
// wrong for some readers: a value written on a kid widget moves to its
// field, the widgets of a changed button show its value, choice and text
// widgets lose an appearance state (it names a
// sub-dictionary only buttons have), and with `removeXfa` the XFA part
// leaves the form, so viewers that know XFA show the fields and their
// values. The earlier revisions stay as they are. Returns false when the
// file cannot be read back.
bool AppendFixes(std::string& bytes, bool removeXfa, const std::set<std::string>& changedFields) {
    // The library reads from its buffer as it goes: not the one appended to.
    const std::string source = bytes;
    // Warnings are suppressed; errors still throw and are caught by the caller.
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("filled", source.data(), source.size());
    // Keyed by object number, so an object touched twice is written once, in ascending number
    // order.
    std::map<QPDFObjGen, QPDFObjectHandle> changed;
    auto touch = [&changed](QPDFObjectHandle h) { changed[h.getObjGen()] = h; };

    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        QPDFObjectHandle annots = page.getObjectHandle().getKey("/Annots");
        for (int i = 0; annots.isArray() && i < annots.getArrayNItems(); ++i) {
            QPDFObjectHandle w = annots.getArrayItem(i);
            // Only indirect widget annotations are looked at, since the update rewrites whole
            // numbered objects.
            if (!w.isDictionary() || !w.isIndirect() || !w.getKey("/Subtype").isName() ||
                w.getKey("/Subtype").getName() != "/Widget")
                continue;
            QPDFObjectHandle field = FieldOf(w);
            // The value moves only when the field is a separate indirect object; both field and
            // widget are rewritten.
            if (field.isIndirect() && field.getObjGen() != w.getObjGen() && w.hasKey("/V")) {
                field.replaceKey("/V", w.getKey("/V"));
                w.removeKey("/V");
                touch(field);
                touch(w);
            }
            QPDFFormFieldObjectHelper fh(field);
            QPDFObjectHandle ft = fh.getInheritableFieldValue("/FT");
            // Every widget of a button the filling changed shows the field's
            // value: the library turns off only the widget it was given.
            QPDFObjectHandle states = w.getKey("/AP").getKey("/N");
            if (ft.isName() && ft.getName() == "/Btn" && states.isDictionary() &&
                w.getKey("/AS").isName() && changedFields.count(fh.getFullyQualifiedName())) {
                QPDFObjectHandle v = fh.getInheritableFieldValue("/V");
                // The field's value is the widget's state if the widget has an appearance of that
                // name, else /Off; e.g. V /A on a radio widget whose states are /B and /Off gives
                // /Off.
                const std::string want =
                    v.isName() && states.hasKey(v.getName()) ? v.getName() : "/Off";
                if (w.getKey("/AS").getName() != want) {
                    w.replaceKey("/AS", QPDFObjectHandle::newName(want));
                    touch(w);
                }
            }
            // Non-button widgets whose normal appearance is a single stream lose /AS.
            if (w.hasKey("/AS") && !(ft.isName() && ft.getName() == "/Btn") &&
                w.getKey("/AP").getKey("/N").isStream()) {
                w.removeKey("/AS");
                touch(w);
            }
        }
    }
    QPDFObjectHandle root = pdf.getRoot();
    QPDFObjectHandle acro = root.getKey("/AcroForm");
    if (removeXfa && acro.isDictionary() && acro.hasKey("/XFA")) {
        acro.removeKey("/XFA");
        // A direct form dictionary lives inside the catalog, so the catalog is rewritten instead.
        touch(acro.isIndirect() ? acro : root);
    }
    // With nothing to correct the bytes stay as Poppler wrote them.
    if (changed.empty())
        return true;

    QPDFObjectHandle trailer = pdf.getTrailer();
    // The previous cross-reference offset becomes /Prev; without it the update cannot be chained
    // and the fix fails.
    const size_t prev = LastXrefOffset(bytes);
    if (prev == std::string::npos)
        return false;
    // /Size starts from the old trailer and grows to cover the highest object number written.
    int size = trailer.getKey("/Size").isInteger()
                   ? static_cast<int>(trailer.getKey("/Size").getIntValue())
                   : 0;
    if (bytes.empty() || bytes.back() != '\n')
        bytes += '\n';
    std::vector<std::pair<QPDFObjGen, size_t>> at;
    for (auto& [og, h] : changed) {
        // Objects are written with unparseResolved, which covers dictionaries only; a changed
        // stream makes the whole fix fail.
        if (h.isStream())
            return false;
        size = std::max(size, og.getObj() + 1);
        at.push_back({og, bytes.size()});
        bytes += std::to_string(og.getObj()) + " " + std::to_string(og.getGen()) + " obj\n" +
                 h.unparseResolved() + "\nendobj\n";
    }
    std::string keep;
    // Catalog, info and ID are carried into the new trailer so readers still find the document
    // root.
    for (const char* k : {"/Root", "/Info", "/ID"})
        if (trailer.hasKey(k))
            keep += std::string(" ") + k + " " + trailer.getKey(k).unparse();
    const size_t xrefAt = bytes.size();
    // A classic table is written when the previous offset points at the "xref" keyword: the free
    // head entry, then one one-entry subsection per object with a 10-digit offset and 5-digit
    // generation.
    if (bytes.compare(prev, 4, "xref") == 0) {
        bytes += "xref\n0 1\n0000000000 65535 f \n";
        for (const auto& [og, offset] : at) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%d 1\n%010zu %05d n \n", og.getObj(), offset,
                          og.getGen());
            bytes += buf;
        }
        bytes += "trailer\n<< /Size " + std::to_string(size) + keep + " /Prev " +
                 std::to_string(prev) + " >>\n";
    } else {
        // The file uses cross-reference streams: so does the update.
        const int self = size;
        std::string rows, index;
        // Each row has W [1 4 2]: type 1, a 4-byte big-endian offset and a 2-byte generation; e.g.
        // offset 0x1234, generation 0 gives 01 00 00 12 34 00 00.
        auto row = [&rows](size_t offset, int gen) {
            rows += '\x01';
            for (int sh = 24; sh >= 0; sh -= 8)
                rows += static_cast<char>((offset >> sh) & 0xFF);
            rows += static_cast<char>((gen >> 8) & 0xFF);
            rows += static_cast<char>(gen & 0xFF);
        };
        for (const auto& [og, offset] : at) {
            row(offset, og.getGen());
            index += std::to_string(og.getObj()) + " 1 ";
        }
        // The stream's own entry points at itself, at the offset it is written to.
        row(xrefAt, 0);
        index += std::to_string(self) + " 1";
        bytes += std::to_string(self) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(self + 1) +
                 " /Index [" + index + "] /W [1 4 2]" + keep + " /Prev " + std::to_string(prev) +
                 " /Length " + std::to_string(rows.size()) + " >>\nstream\n" + rows +
                 "\nendstream\nendobj\n";
    }
    // startxref names the new section, so readers start from this update and follow /Prev back.
    bytes += "startxref\n" + std::to_string(xrefAt) + "\n%%EOF\n";
    return true;
}

} // namespace

bool FillOfficialPdf(const Projekt& p, int formPos, const RenderOptions& o,
                     const std::string& outFile, std::string& error, std::string* notice) {
    // The notice is cleared first, so an empty notice after success means nothing to report.
    if (notice)
        notice->clear();
    const FormListe* f = p.FindForm(formPos);
    const std::string pdfFile = f ? FindPdfFormFile(p.formSetFolder, f->satz, f->nummer) : "";
    std::optional<PdfFormLinks> links;
    if (!pdfFile.empty())
        links = LoadPdfLinks(p.formSetFolder, f->nummer);
    // Without a form PDF file or readable links the form is not an official PDF form.
    if (!links) {
        error = kMsgNoOfficialPdf;
        return false;
    }
    PositionFormular pf;
    ReadFormDefinitions(p, formPos, pf);

    // Values by PDF field: text, or for check boxes and radio groups the
    // on-state that is chosen (empty: none).
    struct Value {
        bool button = false;
        std::string text;    // UTF-8
        std::string onState; // the option or box that is on; empty = off
    };
    std::map<std::string, Value> values;
    for (int di = 0; di < pf.count(); ++di) {
        const PdfFieldLink* l = links->Find(pf[di].seite, pf[di].wertIndex);
        if (!l)
            continue;
        int kind = 0;
        std::string picture;
        bool formula = false;
        std::string text = ShownText(p, formPos, pf, di, o, kind, picture, formula);
        bool checked = false;
        // Formula results come formatted already, so they are passed as text and not formatted
        // again; check boxes stay check boxes.
        std::string v = OfficialPdfValue(text, formula && kind != kArtCheckbox ? kArtText : kind,
                                         picture, o.numbers, checked);
        // Several definitions may share one PDF name: for buttons the first ticked one wins, for
        // text the last definition's value stays.
        Value& slot = values[l->name];
        if (l->kind == 'x') {
            slot.button = true;
            // One option of a group is on: the first one ticked.
            if (checked && slot.onState.empty())
                slot.onState = l->onState.empty() ? "Yes" : l->onState;
        } else {
            slot.text = Utf8FromCp1252(v);
        }
    }

    auto original = ReadFileBytes(pdfFile, kPdfMaxFileSize);
    if (!original) {
        error = kMsgOfficialPdfFailed;
        return false;
    }
    SourceFacts facts;
    // qpdf reports broken files by throwing; any exception becomes the general failure message.
    try {
        QPDF src;
        src.setSuppressWarnings(true);
        src.processMemoryFile("form", original->data(), original->size());
        facts = ReadSourceFacts(src);
    } catch (const std::exception&) {
        error = kMsgOfficialPdfFailed;
        return false;
    }

    // Installed once per process, on the first call.
    static const bool quiet = [] {
        Poppler::setDebugErrorFunction(QuietPoppler, QVariant());
        return true;
    }();
    (void)quiet;
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::loadFromData(
        QByteArray(original->data(), static_cast<qsizetype>(original->size())));
    // A password-locked document cannot be filled.
    if (!doc || doc->isLocked()) {
        error = kMsgOfficialPdfFailed;
        return false;
    }

    // The library fills a field and draws its appearance in the field's own
    // font and encoding, line by line for multi-line fields, as it is aligned.
    std::set<std::string> done, changed;
    struct Want {
        std::string name;
        std::unique_ptr<Poppler::FormField> field;
        bool on = false;
    };
    std::vector<Want> buttons;
    for (int i = 0; i < doc->numPages(); ++i) {
        std::unique_ptr<Poppler::Page> page = doc->page(i);
        if (!page)
            continue;
        for (std::unique_ptr<Poppler::FormField>& fld : page->formFields()) {
            if (!fld)
                continue;
            const std::string name = Utf8(fld->fullyQualifiedName());
            auto it = values.find(name);
            if (it == values.end())
                continue;
            const Value& v = it->second;
            switch (fld->type()) {
            case Poppler::FormField::FormButton: {
                auto& b = static_cast<Poppler::FormFieldButton&>(*fld);
                // Push buttons and fields that hold text instead of an on-state are left alone.
                if (b.buttonType() == Poppler::FormFieldButton::Push || !v.button)
                    break;
                // Each widget has its own on-state; a box shown twice is
                // ticked on both.
                const bool on = !v.onState.empty() && Utf8(b.caption()) == v.onState;
                if (b.state() != on) {
                    b.setState(on);
                    changed.insert(name);
                }
                // The widget is kept, because setting a later widget of the same field may change
                // its state; all are checked after the loop.
                buttons.push_back({name, std::move(fld), on});
                break;
            }
            case Poppler::FormField::FormText: {
                auto& t = static_cast<Poppler::FormFieldText&>(*fld);
                // `done` sets each text field once, even when it has several widgets.
                if (!done.insert(name).second || v.button)
                    break;
                const QString want = QString::fromStdString(v.text);
                // An empty field that stays empty keeps what it has.
                if (t.text() == want || (want.isEmpty() && t.text().isEmpty()))
                    break;
                t.setText(want);
                changed.insert(name);
                // The text is read back; a field that did not take it ends the filling with an
                // error.
                if (t.text() != want) {
                    error = FieldFailed(name);
                    return false;
                }
                break;
            }
            case Poppler::FormField::FormChoice: {
                auto& c = static_cast<Poppler::FormFieldChoice&>(*fld);
                if (!done.insert(name).second || v.button)
                    break;
                const QString want = QString::fromStdString(v.text);
                const auto options = c.choicesWithExportValues();
                int index = -1;
                // The first option whose display text or export value equals the value is chosen.
                for (int k = 0; k < options.size() && index < 0; ++k)
                    if (options[k].first == want || options[k].second == want)
                        index = k;
                if (index >= 0) {
                    if (c.currentChoices() != QList<int>{index}) {
                        c.setCurrentChoices({index});
                        changed.insert(name);
                    }
                    if (c.currentChoices() != QList<int>{index}) {
                        error = FieldFailed(name);
                        return false;
                    }
                } else if (want.isEmpty()) {
                    if (!c.currentChoices().isEmpty() ||
                        (c.isEditable() && !c.editChoice().isEmpty())) {
                        c.setCurrentChoices({});
                        if (c.isEditable())
                            c.setEditChoice(QString());
                        changed.insert(name);
                    }
                } else if (c.choiceType() == Poppler::FormFieldChoice::ComboBox && c.isEditable()) {
                    c.setEditChoice(want);
                    changed.insert(name);
                } else {
                    // The field allows only its own options.
                    char buf[512];
                    std::snprintf(buf, sizeof buf, kMsgOfficialPdfNoOption,
                                  Cp1252FromUtf8(v.text).substr(0, 100).c_str(),
                                  Cp1252FromUtf8(name).substr(0, 300).c_str());
                    error = buf;
                    return false;
                }
                break;
            }
            default:
                break;
            }
        }
    }
    // Every box shows what was asked, after all widgets of a field were set.
    for (const Want& w : buttons)
        if (static_cast<Poppler::FormFieldButton&>(*w.field).state() != w.on) {
            error = FieldFailed(w.name);
            return false;
        }

    // Written as an update appended to the authority's file: its bytes (and
    // a signature over them) stay as they are.
    QByteArray filled;
    {
        // The buffer lives in this block, so conversion finishes before the bytes are taken.
        QBuffer buf(&filled);
        buf.open(QIODevice::WriteOnly);
        std::unique_ptr<Poppler::PDFConverter> conv = doc->pdfConverter();
        conv->setOutputDevice(&buf);
        conv->setPDFOptions(Poppler::PDFConverter::WithChanges);
        if (!conv->convert()) {
            error = kMsgOfficialPdfFailed;
            return false;
        }
    }
    std::string bytes(filled.constData(), static_cast<size_t>(filled.size()));
    try {
        // XFA is removed exactly when the source had it.
        if (!AppendFixes(bytes, facts.xfa, changed)) {
            error = kMsgOfficialPdfFailed;
            return false;
        }
    } catch (const std::exception&) {
        error = kMsgOfficialPdfFailed;
        return false;
    }
    // Written atomically, so a failure leaves no half-written output file.
    if (!WriteFileAtomic(outFile, bytes)) {
        error = kMsgOfficialPdfFailed;
        return false;
    }
    if (notice) {
        // Both notices can apply; they are joined by a line break.
        if (BreaksSignature(facts, changed))
            *notice = kMsgOfficialPdfSignatureBroken;
        if (facts.xfa) {
            if (!notice->empty())
                *notice += "\n";
            *notice += kMsgOfficialPdfXfaRemoved;
        }
    }
    return true;
}

} // namespace plavoro
