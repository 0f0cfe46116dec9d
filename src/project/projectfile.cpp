/*
 * Holds the message texts used when reading and writing project files, and maps stored version
 * numbers to form-set folder names and written version strings. ChooseFormSet picks the older
 * form-set folder a file of an older version is opened with: it either stops, keeps an older set,
 * or returns 0 for the current set.
 */
#include "project/projectfile.h"

#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "platform/cp1252.h"
#include "platform/fsutil.h"
#include "project/projectfile_p.h"
#include "project/projekt.h"

namespace plavoro {

const char* const kNoProjectRemark = " --- Keine Orv-Projektdatei ---";

namespace projmsg {
// The texts are CP1252 bytes. A letter that is also a hex digit, right after an escape, is written
// as its own escape (\x66, \x63), because a hex escape would otherwise swallow it.
const char* const kCannotOpenTemp =
    "Projektdatei %s \nkann nicht zum schreiben \nge\xF6\x66\x66net werden";
const char* const kWriteFailed = "Projektdatei konnte nicht\nkorrekt geschrieben werden ";
const char* const kRenameFailed = "Projektdatei konnte nicht\ngeschrieben werden";
const char* const kRecordTooLong = "Schreibsatz > definition";
const char* const kAttributes =
    "Attribute der Projektdatei sind 'Hidden', 'System' oder 'Readonly gesetzt.\nAttribute "
    "bitte erst mit Explorer zur\xFC\x63ksetzen.";
const char* const kCannotRead = "Projektdatei kann nicht\ngelesen werden";
const char* const kNameTooLong = "Der Name der Projektdatei ist zu lang.";
const char* const kOutdated =
    "Projektdatei veraltet! \nDas Projekt kann mit dieser Plavoroversion nicht mehr "
    "ge\xF6\x66\x66net werden. Bitte benutzen Sie eine Plavoroversion kleiner 9.40";
const char* const kWrongVersion =
    "Falsche Versionsnummer der Projektdatei\nDatei ist mit Plavoro Version %s erstellt worden!";
const char* const kHeader = "HEADER : Projektdatei kann nicht\ngelesen werden";
const char* const kInvalid = "Ung\xFCltige Orv-Projektdatei";
const char* const kUsername = "USERNAME : Projektdatei kann nicht\ngelesen werden";
const char* const kBemerkung = "BEMERKUNG : Projektdatei kann nicht\ngelesen werden";
const char* const kFormulare = "FORMULARE : Projektdatei kann nicht\ngelesen werden";
const char* const kFkorr = "FORMULARE : FKorrdatei kann nicht\ngelesen werden";
const char* const kVorlagen = "VORLAGEN : Projektdatei kann nicht\ngelesen werden";
const char* const kReserve = "RESERVE : Projektdatei kann nicht\ngelesen werden";
const char* const kArchived =
    "Archiviertes Projekt kann nicht angezeigt werden\nArcobat-Reader kann nicht gestartet werden.";
const char* const kStamm = "STAMM : Projektdatei kann nicht\ngelesen werden";
const char* const kStammData = "Fehler in Stammdaten : Projektdatei kann nicht\ngelesen werden";
const char* const kSetup = "SETUP : Projektdatei kann nicht\ngelesen werden";
const char* const kVariablen = "Variablen : Projektdatei kann nicht\ngelesen werden";
const char* const kLogo = "Logo : Projektdatei kann nicht\ngelesen werden";
const char* const kHausakte = "FormularHausakte : Projektdatei kann nicht\ngelesen werden";
const char* const kNewForms = "NewForms: Projektdatei kann nicht\ngelesen werden";
const char* const kFormBemerkung = "Formularbemerkung : Projektdatei kann nicht\ngelesen werden";
const char* const kFormUsername = "FORMULAR-USERNAME : Projektdatei kann nicht\ngelesen werden";
const char* const kFormRemarkRead = "Formulare: Projektdatei kann nicht\ngelesen werden";
const char* const kFormseite = "FORMSEITE : Projektdatei kann nicht gelesen werden";
const char* const kLeseSatz = "LeseSatz != sl : Projektdatei kann nicht\ngelesen werden";
const char* const kLpSl = "lp > sl :\nProjektdatei konnte nicht\nkorrekt gelesen werden ";
const char* const kFelddaten = "Fehler in Felddaten : Projektdatei kann nicht\ngelesen werden";
const char* const kFormseiteX = "FORMSEITEX : Projektdatei kann nicht\ngelesen werden";
const char* const kFormseiteG = "FORMSEITEG : Projektdatei kann nicht\ngelesen werden";
const char* const kFormseiteB = "FORMSEITEB : Projektdatei kann nicht\ngelesen werden";
const char* const kFormseiteT = "FORMSEITET : Projektdatei kann nicht\ngelesen werden";
const char* const kFonts = "PIFORMFONTS : Projektdatei kann nicht\ngelesen werden";
const char* const kImages = "PIMAGES : Projektdatei kann nicht\ngelesen werden";
const char* const kElements = "PIFORMELEMENT : Projektdatei kann nicht\ngelesen werden";
const char* const kTooManyElements =
    "Es k\xF6nnen nicht alle gespeicherten Grafikelemente wieder eingeladen werden!";
const char* const kElementDamaged = "Fehler beim Einlesen von Grafikelemete!";
const char* const kPictureDamaged = "Eingebundenen Grafik kann nicht gelesen werden";
const char* const kHistoryMissing =
    "Projektdatei wurde mit einer Plavoroversion \xE4lter 9.30 erstellt. \nDamit sie dieses "
    "Projekt \xF6\x66\x66nen "
    "k\xF6nnen, muss das Formularpacket \"Plavoro-History\" installiert sein. ";
const char* const kConvertQuestion =
    "Dieses Projekt wurde mit einer \xE4lteren Plavoro-Version erstellt. Wenn Sie das Projekt in "
    "die neue Version "
    "konvertieren, gehen u.U. einige Feldinhalte verloren.\nProjekt konvertieren?";
} // namespace projmsg

// ---------------------------------------------------------------- versions

using namespace projfile;

// 0 names the current set, and 851 names "8.50". Any other value v gives v/100 and two digits of
// v%100, for example 920 gives "9.20". This matches the `keep` values of ChooseFormSet: 800 gives
// "8.00" and 851 gives "8.50".
std::string FormSetFolderName(int v) {
    switch (v) {
    case 0:
        return kFormSetVersion;
    case 851:
        return "8.50";
    default: {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%i.%02i", v / 100, v % 100);
        return buf;
    }
    }
}

// 0 gives the current version, and 940 gives "9.40".
std::string WrittenVersion(int v) {
    if (v == 0)
        return kCurrentFileVersion;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%i.%02i", v / 100, v % 100);
    return buf;
}

// Versions are compared as strings. The rows are walked in order, and the first one whose bound
// lies above the file version and whose folder exists is used. For example, for "9.25" the row
// with bound "9.30" applies; if folder 9.20 exists, the user is asked, and a no gives 920. If
// folder 9.20 is missing, the next row is tried, so the 9.30 set is offered.
int ChooseFormSet(const std::string& fileVersion, const std::string& land,
                  const std::string& formFolder, Prompter* prompter, bool& stop) {
    stop = false;
    auto exists = [&](const char* name) {
        std::string d = FindNoCase(formFolder, name);
        return !d.empty() && DirExists(d);
    };
    // Files from before "9.30" require the 8.00 folder. Without it the user is told, and `stop`
    // asks the caller to give up.
    if (fileVersion < "9.30" && !exists("8.00")) {
        if (prompter)
            prompter->Tell(kCapError, std::string(kHistoryMissing) + kHistoryAddress, Icon::Error);
        stop = true;
        return 0;
    }
    struct Row {
        const char* below;
        bool nrwOnly;
        const char* folder;
        int keep;
    };
    static const Row rows[] = {
        {"8.50", false, "8.00", 800}, {"8.52", false, "8.50", 851}, {"8.70", true, "8.50", 851},
        {"9.00", false, "8.70", 870}, {"9.20", false, "9.00", 900}, {"9.30", false, "9.20", 920},
        {"9.40", false, "9.30", 930}, {"9.50", false, "9.40", 940}, {"9.60", false, "9.50", 950},
        {"9.70", false, "9.60", 960}, {"9.80", false, "9.70", 970},
    };
    for (const Row& r : rows) {
        if (!(fileVersion < r.below))
            continue;
        // This row counts only for the land "NRW", compared without case in CP1252.
        if (r.nrwOnly && !Cp1252EqualNoCase(land, "NRW"))
            continue;
        if (!exists(r.folder))
            continue;
        // Without a prompter there is no question, and the older set is kept.
        bool convert = prompter && prompter->YesNo(kCapAttention, kConvertQuestion, Icon::Warning);
        return convert ? 0 : r.keep;
    }
    // No matching row, or no existing folder, means the current set.
    return 0;
}

} // namespace plavoro
