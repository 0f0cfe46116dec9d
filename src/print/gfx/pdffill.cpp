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

#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFFormFieldObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <map>

namespace plavoro {

const char* const kMsgNoOfficialPdf = "Dieses Formular ist kein amtliches PDF-Formular.";
const char* const kMsgOfficialPdfFailed =
    "Das amtliche PDF-Formular konnte nicht geschrieben werden.";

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

bool FillOfficialPdf(const Projekt& p, int formPos, const RenderOptions& o,
                     const std::string& outFile, std::string& error) {
    const FormListe* f = p.FindForm(formPos);
    const std::string pdfFile = f ? FindPdfFormFile(p.formSetFolder, f->satz, f->nummer) : "";
    std::optional<PdfFormLinks> links;
    if (!pdfFile.empty())
        links = LoadPdfLinks(p.formSetFolder, f->nummer);
    if (!links) {
        error = kMsgNoOfficialPdf;
        return false;
    }
    PositionFormular pf;
    ReadFormDefinitions(p, formPos, pf);

    // Values by PDF field: text, or for radio groups the option that is on.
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
        std::string v = OfficialPdfValue(text, formula && kind != kArtCheckbox ? kArtText : kind,
                                         picture, o.numbers, checked);
        Value& slot = values[l->name];
        if (l->kind == 'x') {
            slot.button = true;
            if (checked)
                slot.onState = l->onState.empty() ? "Yes" : l->onState;
        } else {
            slot.text = Utf8FromCp1252(v);
        }
    }

    const std::string part = outFile + ".part";
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(pdfFile.c_str());
        QPDFAcroFormDocumentHelper af(pdf);
        for (QPDFFormFieldObjectHelper field : af.getFormFields()) {
            auto it = values.find(field.getFullyQualifiedName());
            if (it == values.end())
                continue;
            const Value& v = it->second;
            if (field.isCheckbox() || field.isRadioButton()) {
                // An option that is off and stays off needs no new appearance.
                if (!v.button || (v.onState.empty() && field.getValue().isName() &&
                                  field.getValue().getName() == "/Off"))
                    continue;
                field.setV(QPDFObjectHandle::newName(v.onState.empty() ? "/Off" : "/" + v.onState));
            } else if (field.isText() || field.isChoice()) {
                // An empty field that stays empty keeps what it has.
                if (v.text.empty() && field.getValueAsString().empty())
                    continue;
                field.setV(v.text);
            }
        }
        // Appearances for every filled field, so viewers that do not build
        // their own show the values; the fields stay editable.
        af.generateAppearancesIfNeeded();
        QPDFObjectHandle acro = pdf.getRoot().getKey("/AcroForm");
        if (acro.isDictionary())
            acro.replaceKey("/NeedAppearances", QPDFObjectHandle::newBool(true));
        QPDFWriter w(pdf, part.c_str());
        w.write();
    } catch (const std::exception&) {
        (void)RemoveFile(part);
        error = kMsgOfficialPdfFailed;
        return false;
    }
    if (!RenameFile(part, outFile, false)) {
        (void)RemoveFile(part);
        error = kMsgOfficialPdfFailed;
        return false;
    }
    return true;
}

} // namespace plavoro
