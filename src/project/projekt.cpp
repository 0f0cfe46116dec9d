/*
 * Holds a project's data: form fields and pages, numbered master values, and the form list with a
 * table of entries kept parallel to it. Adding and removing forms takes two steps. AddPendingForm
 * and MarkForRemoval only mark table entries, and SyncForms then builds the new forms from a
 * FormSpecSource, drops the marked ones and calls RebuildTable. RebuildTable renumbers positions
 * and copy counts and refreshes the catalogue counters, and DropSet and SwapForms also end with
 * it. Project variables live in one static array, and a project may carry its own copy until it is
 * adopted.
 */
#include "project/projekt.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/states.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>

namespace plavoro {

namespace {
const char* const kMsgTooManyForms = "Das Projekt enth\xE4lt bereits 255 Formulare.\nEs k\xF6nnen "
                                     "keine weiteren Formulare hinzugef\xFCgt werden.";
} // namespace

// Swapping with a fresh string releases the buffer instead of only clearing it.
void FeldArray::SetWert(std::string_view text) {
    if (text.empty()) {
        std::string().swap(wert);
        return;
    }
    wert.assign(text);
}

// A field with standardSchrift 0 counts as having its own font.
bool SeiteArray::HasOwnFont() const {
    return std::any_of(felder.begin(), felder.end(),
                       [](const FeldArray& f) { return f.standardSchrift == 0; });
}

bool SeiteArray::HasOwnFontExtra() const {
    return std::any_of(extra.begin(), extra.end(),
                       [](const FeldArray& f) { return f.standardSchrift == 0; });
}

// The stored copy always gets feldMarke -1, whatever the source had.
bool SeiteArray::AddExtraField(const FeldArray& f) {
    if (static_cast<int>(extra.size()) >= extraCapacity())
        return false;
    extra.push_back(f);
    extra.back().feldMarke = -1;
    return true;
}

bool SeiteArray::AddElement(const GrafikElement& e) {
    if (static_cast<int>(elemente.size()) >= kMaxElementsPerPage)
        return false;
    elemente.push_back(e);
    return true;
}

// Pages are numbered from 1. Zero or a number past pageCount() gives nullptr.
SeiteArray* FormListe::Page(int page1) {
    if (page1 < 1 || page1 > pageCount())
        return nullptr;
    return &seiten[static_cast<size_t>(page1 - 1)];
}

const SeiteArray* FormListe::Page(int page1) const {
    if (page1 < 1 || page1 > pageCount())
        return nullptr;
    return &seiten[static_cast<size_t>(page1 - 1)];
}

// At most kExtraPages empty pages can be added beyond those the form set defined.
bool FormListe::AddPage() {
    if (pageCount() >= definedPages + kExtraPages)
        return false;
    seiten.emplace_back();
    return true;
}

// Each byte, taken unsigned, is weighted by its 1-based position: "AB" gives 1*65 + 2*66 = 197.
long TStamm::WeightedSum() const {
    long sum = 0;
    for (size_t i = 0; i < wert.size(); ++i)
        sum += static_cast<long>(i + 1) * static_cast<unsigned char>(wert[i]);
    return sum;
}

// Counts ASCII letters and digits plus seven CP1252 byte values. Spaces and all other characters
// are not counted.
int TStamm::LetterDigitCount() const {
    int n = 0;
    for (char ch : wert) {
        unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == 0xE4 || c == 0xC4 || c == 0xF6 || c == 0xD6 || c == 0xFC || c == 0xDC || c == 0xDF)
            ++n;
    }
    return n;
}

Projekt::Projekt() {
    feldSchrift = DefaultFieldFont(App().fontHeight);
}
Projekt::~Projekt() = default;

FormListe* Projekt::FindForm(int position) {
    for (auto& f : formen_)
        if (f->position == position)
            return f.get();
    return nullptr;
}

const FormListe* Projekt::FindForm(int position) const {
    return const_cast<Projekt*>(this)->FindForm(position);
}

// At kMaxFileForms the call is refused, and the user is told if a prompter is set. Otherwise the
// entry is appended with pending set and position formCount() as it was before the append. The
// form itself is built later by SyncForms.
bool Projekt::AddPendingForm(int satz, int nummer, int seiten) {
    if (formCount() >= kMaxFileForms) {
        if (prompter)
            prompter->Tell("A C H T U N G !", kMsgTooManyForms, Icon::Warning);
        return false;
    }
    FormEintrag e;
    e.position = static_cast<int16_t>(formCount());
    e.satz = static_cast<int16_t>(satz);
    e.nummer = static_cast<int16_t>(nummer);
    e.seiten = static_cast<int16_t>(seiten);
    e.pending = 1;
    formTabelle.push_back(e);
    MarkModified();
    return true;
}

// Only flags the entry; SyncForms drops the form later.
bool Projekt::MarkForRemoval(int position) {
    if (position < 0 || position >= formCount())
        return false;
    formTabelle[static_cast<size_t>(position)].pending = 1;
    return true;
}

// Sets 1 to 97 are named by their set code. Set 0 and any other number take land.
std::string Projekt::SatzName(int satz) const {
    if (satz >= 1 && satz <= 97)
        return SetCode(satz);
    return land;
}

// Each page gets one field per kind in the spec, capped at kMaxFieldsPerPage, all copied from one
// prototype with the default font for fontHeight. A true mark sets feldMarke to 1. definedPages
// becomes the base that AddPage counts its extra pages from.
std::unique_ptr<FormListe> Projekt::BuildForm(int satz, int nummer, const FormSpec& formSpec,
                                              const std::string& satzName, int fontHeight) {
    auto f = std::make_unique<FormListe>();
    f->satz = static_cast<int16_t>(satz);
    f->nummer = static_cast<int16_t>(nummer);
    f->satzName = satzName;
    f->definedPages = static_cast<int16_t>(formSpec.pages.size());
    f->seiten.resize(formSpec.pages.size());
    FeldArray proto;
    proto.aussehen.schrift = DefaultFieldFont(fontHeight);
    for (size_t p = 0; p < formSpec.pages.size(); ++p) {
        const PageSpec& ps = formSpec.pages[p];
        size_t n = std::min<size_t>(ps.kinds.size(), kMaxFieldsPerPage);
        auto& felder = f->seiten[p].felder;
        felder.assign(n, proto);
        for (size_t i = 0; i < n; ++i) {
            felder[i].art = ps.kinds[i];
            if (i < ps.marks.size() && ps.marks[i])
                felder[i].feldMarke = 1;
        }
        f->seiten[p].seitenWert = static_cast<uint16_t>(n);
    }
    return f;
}

// Table entries past the list's length are additions; a set pending flag within it removes the
// form at that position. Kept forms stay in order, then additions are appended. A missing spec or
// source skips one addition, while reaching kMaxForms stops all further ones. Either case returns
// false. The table is rebuilt at the end, so no mark survives.
bool Projekt::SyncForms(const FormSpecSource& source) {
    size_t existing = formen_.size();
    // Entries beyond the list are new forms; marked entries within it are removals.
    std::vector<FormEintrag> added;
    for (size_t i = existing; i < formTabelle.size(); ++i)
        if (formTabelle[i].pending)
            added.push_back(formTabelle[i]);
    std::vector<std::unique_ptr<FormListe>> kept;
    std::vector<FormEintrag> keptEntries;
    for (size_t i = 0; i < existing; ++i) {
        FormListe* f = formen_[i].get();
        size_t pos = static_cast<size_t>(f->position);
        // A form whose position lies outside the table is kept, with an empty entry.
        FormEintrag e = pos < formTabelle.size() ? formTabelle[pos] : FormEintrag{};
        if (pos < formTabelle.size() && e.pending)
            continue;
        kept.push_back(std::move(formen_[i]));
        keptEntries.push_back(e);
    }
    bool allAdded = true;
    for (FormEintrag e : added) {
        if (kept.size() >= static_cast<size_t>(kMaxForms)) {
            allAdded = false;
            break;
        }
        std::optional<FormSpec> formSpec = source ? source(e.satz, e.nummer) : std::nullopt;
        if (!formSpec) {
            allAdded = false;
            continue;
        }
        auto f = BuildForm(e.satz, e.nummer, *formSpec, SatzName(e.satz), App().fontHeight);
        // New forms are stamped with the current time and at most 19 characters of the user name.
        f->daten.erstellt = NowText();
        f->daten.ersteller = App().user.substr(0, 19);
        e.pending = 0;
        kept.push_back(std::move(f));
        keptEntries.push_back(e);
    }
    formen_ = std::move(kept);
    formTabelle = std::move(keptEntries);
    for (auto& e : formTabelle)
        e.pending = 0;
    RebuildTable();
    MarkModified();
    return allAdded;
}

// Positions become list indices, and kopie counts forms of one set and number in list order: three
// forms of set 2 number 5 get 1, 2 and 3. Entries are rewritten from their forms, so a longer
// table is cut and a shorter one padded.
void Projekt::RebuildTable() {
    // The table must be parallel to the list; entries missing from it start fresh.
    formTabelle.resize(formen_.size());
    std::map<std::pair<int, int>, int> copies;
    for (size_t i = 0; i < formen_.size(); ++i) {
        FormListe& f = *formen_[i];
        FormEintrag& e = formTabelle[i];
        f.position = static_cast<int16_t>(i);
        int& c = copies[{f.satz, f.nummer}];
        ++c;
        f.kopie = static_cast<int16_t>(c);
        e.position = f.position;
        e.satz = f.satz;
        e.nummer = f.nummer;
        e.kopie = f.kopie;
        e.seiten = static_cast<int16_t>(f.pageCount());
        e.pending = 0;
    }
    // Each catalogue name listed in a set's order gets the number of forms with that set and
    // number as its counter, or 0 when there are none.
    for (int s = 0; s < kCatalogueSets; ++s)
        for (int n : katalog.set(s).order)
            if (TFormName* t = katalog.Find(s, n)) {
                auto it = copies.find({s, n});
                t->counter = static_cast<uint16_t>(it == copies.end() ? 0 : it->second);
            }
}

// The table is not touched here; it lags behind the list until RebuildTable runs.
bool Projekt::AppendForm(std::unique_ptr<FormListe> f) {
    if (formen_.size() >= static_cast<size_t>(kMaxForms))
        return false;
    formen_.push_back(std::move(f));
    return true;
}

// Each remaining form keeps its own table entry while the forms of the set are removed; then
// everything is renumbered.
void Projekt::DropSet(int satz) {
    std::vector<std::unique_ptr<FormListe>> kept;
    std::vector<FormEintrag> entries;
    for (size_t i = 0; i < formen_.size(); ++i) {
        if (formen_[i]->satz == satz)
            continue;
        entries.push_back(i < formTabelle.size() ? formTabelle[i] : FormEintrag{});
        kept.push_back(std::move(formen_[i]));
    }
    formen_ = std::move(kept);
    formTabelle = std::move(entries);
    RebuildTable();
}

// Position 0 never moves, and p + 1 must exist: with 5 forms, only p from 1 to 3 swaps.
void Projekt::SwapForms(int p) {
    if (p < 1 || p + 1 >= static_cast<int>(formen_.size()))
        return;
    size_t a = static_cast<size_t>(p), b = a + 1;
    std::swap(formen_[a], formen_[b]);
    if (b < formTabelle.size())
        std::swap(formTabelle[a], formTabelle[b]);
    RebuildTable();
}

std::string Projekt::FormName(int satz, int nummer) const {
    return FormTitleFor(katalog, land, satz, nummer);
}

// Uses the file name found on disk when ModelName of it equals name plus extension. Otherwise
// DiskPathFor derives the path.
std::string Projekt::FullPath() const {
    if (!dateiName.empty() && ModelName(dateiName) == name + endung)
        return JoinPath(ordner, dateiName);
    return DiskPathFor(ordner, name + endung);
}

// The extension after the last dot becomes .BAK. A name without a dot, or whose only dot is at
// index 0, keeps its whole name: ".pjt" gives ".pjt.BAK".
std::string Projekt::BackupPath() const {
    if (!dateiName.empty() && ModelName(dateiName) == name + endung) {
        size_t dot = dateiName.rfind('.');
        return JoinPath(ordner, dateiName.substr(0, dot == 0 ? std::string::npos : dot) + ".BAK");
    }
    return DiskPathFor(ordner, name + ".BAK");
}

bool Projekt::HasHouseFile() const {
    return std::any_of(formen_.begin(), formen_.end(), [](const std::unique_ptr<FormListe>& f) {
        return f->satz == kSetStammHouse;
    });
}

bool Projekt::FormEnabled(int satz) const {
    if (satz < 0 || satz >= static_cast<int>(setsAktiv.size()))
        return false;
    return setsAktiv[static_cast<size_t>(satz)] != 0;
}

// Sets 0 to 13 come from `enabled`, all others are cleared, and entry 99 mirrors set 0.
void Projekt::SetEnabledSets(const std::array<bool, 14>& enabled) {
    setsAktiv.fill(0);
    for (size_t i = 0; i < enabled.size(); ++i)
        setsAktiv[i] = enabled[i] ? 1 : 0;
    setsAktiv[99] = setsAktiv[0];
}

// The page is 1-based and the index 0-based. The text is stored as given, and a leading ":=" sets
// keineUmrechnung.
bool Projekt::SetFieldValue(int position, int page, int index, std::string_view text) {
    FormListe* f = FindForm(position);
    SeiteArray* s = f ? f->Page(page) : nullptr;
    if (!s || index < 0 || index >= s->fieldCount())
        return false;
    FeldArray& fa = s->felder[static_cast<size_t>(index)];
    fa.SetWert(text);
    fa.keineUmrechnung = text.substr(0, 2) == ":=" ? 1 : 0;
    MarkModified();
    return true;
}

std::string Projekt::FieldValue(int position, int page, int index) const {
    const FormListe* f = FindForm(position);
    const SeiteArray* s = f ? f->Page(page) : nullptr;
    if (!s || index < 0 || index >= s->fieldCount())
        return std::string();
    return s->felder[static_cast<size_t>(index)].wert;
}

TStamm* Projekt::Stamm(int number) {
    if (number < 1 || number > kMaxStamm)
        return nullptr;
    return &stamm_[static_cast<size_t>(number - 1)];
}

const TStamm* Projekt::Stamm(int number) const {
    return const_cast<Projekt*>(this)->Stamm(number);
}

// Any write, even an empty one, clears ungesetzt. A leading ":=" sets istFormel, as it sets
// keineUmrechnung for fields.
bool Projekt::SetStammValue(int number, std::string_view text) {
    TStamm* s = Stamm(number);
    if (!s)
        return false;
    if (text.empty())
        std::string().swap(s->wert);
    else
        s->wert.assign(text);
    s->istFormel = text.substr(0, 2) == ":=" ? 1 : 0;
    s->ungesetzt = 0;
    MarkModified();
    return true;
}

std::string Projekt::StammValue(int number) const {
    const TStamm* s = Stamm(number);
    return s ? s->wert : std::string();
}

// seitenWert becomes the field count, textLaenge the summed lengths of values and formulas capped
// at 0xFFFF, and verschobene the number of moved fields.
void Projekt::CountPages() {
    for (auto& f : formen_)
        for (auto& s : f->seiten) {
            s.seitenWert = static_cast<uint16_t>(s.felder.size());
            size_t len = 0;
            int moved = 0;
            for (const auto& fa : s.felder) {
                len += fa.wert.size() + fa.formel.size();
                moved += fa.verschoben ? 1 : 0;
            }
            s.textLaenge = static_cast<uint16_t>(std::min<size_t>(len, 0xFFFF));
            s.verschobene = static_cast<uint16_t>(moved);
        }
}

// Two-digit day and month, four-digit year, then hours and minutes, all in local time via the
// POSIX localtime_r.
std::string NowText() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02i.%02i.%04i %02i:%02i", tm.tm_mday, tm.tm_mon + 1,
                  tm.tm_year + 1900, tm.tm_hour, tm.tm_min);
    return buf;
}

// The milliseconds are written as an integer zero-padded to 18 digits, so 1234 gives fourteen
// zeros then 1234. A wider number keeps its last 18 digits.
std::string MakeProjectId(double msSinceEpoch) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%018.0f", msSinceEpoch);
    std::string s(buf);
    if (s.size() > 18)
        s = s.substr(s.size() - 18);
    return s;
}

// The folder gets a trailing '/' unless it is empty. The id comes from the wall clock in
// milliseconds, so projects made in the same millisecond share it.
std::unique_ptr<Projekt> NewProjekt(const std::string& folder) {
    auto p = std::make_unique<Projekt>();
    p->ordner = folder;
    if (!p->ordner.empty() && p->ordner.back() != '/')
        p->ordner.push_back('/');
    p->formSetFolder = App().formSetFolder;
    auto now = std::chrono::system_clock::now().time_since_epoch();
    p->kennung = MakeProjectId(
        static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
    return p;
}

// One program-wide array of 11 variables, created on first use.
std::array<std::string, 11>& ProjectVariables() {
    static std::array<std::string, 11> vars;
    return vars;
}

const std::array<std::string, 11>& VariablesOf(const Projekt& p) {
    return p.eigeneVariablen ? *p.eigeneVariablen : ProjectVariables();
}

// After this the project carries no variables of its own, so VariablesOf returns the program-wide
// array.
void AdoptProjectVariables(Projekt& p) {
    if (p.eigeneVariablen)
        ProjectVariables() = *p.eigeneVariablen;
    p.eigeneVariablen.reset();
}

} // namespace plavoro
