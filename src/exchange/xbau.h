#pragma once
// XBau 2.6 building applications (message baugenehmigung.antrag.0200): the
// project's master data and its forms as PDF attachments, validated against
// the official schemas shipped in the installation before anything is
// written, and read back from a received message into a project's master
// data. Texts of the model are CP1252; the message is UTF-8.
#include <map>
#include <string>
#include <vector>

namespace plavoro {

class Projekt;

inline constexpr size_t kMaxXbauMessage = size_t(256) << 20; // a message read in

// Which master datum and which form maps to which XBau element or code: the
// installation's file "XBAU/xbau.ini", defaults for the demo form sets.
struct XbauMapping {
    // Master-data numbers by role ("BauherrName", "Gemarkung", ...).
    std::map<std::string, int> stamm;
    // Kind of measure: role of the ticked box ("Neubau", ...) -> code of
    // the list baumassnahmeart.
    std::map<std::string, std::string> massnahme;
    // Attachment kind by form ("LAND/1", "A01/2", "*" for any other).
    std::map<std::string, std::string> anlageart;
    std::string anlagenListVersion = "2.0";
    std::string mimeListVersion = "1.0";
    std::string erreichbarkeitVersion = "3";
    std::string codeEmail = "01", codeTelefon = "02", codeFax = "04";
    std::string autorVerzeichnisdienst = "PVOG";
    std::string verzeichnisdienstVersion = "1";
    std::string bundeslandVersion = "2010-04-01";

    static XbauMapping Defaults();
    // The defaults overridden by what the file names; the defaults alone
    // when it does not exist.
    static XbauMapping Load(const std::string& iniFile);
    int Number(const std::string& role) const;
    std::string Anlageart(int set, int form) const;
};

// The installation's XBau folder ("XBAU/" in the program folder) and files.
std::string XbauFolder(const std::string& programFolder);
std::string XbauSchemaFile(const std::string& programFolder);
std::string XbauMappingFile(const std::string& programFolder);

// A person or organisation of the application (UTF-8).
struct XbauAkteur {
    std::string name, vorname; // a person when the first name is given
    std::string strasse, plz, ort, ortsteil;
    std::string telefon, fax, email;
    bool empty() const { return name.empty() && vorname.empty(); }
};

struct XbauAttachment {
    std::string title;    // UTF-8
    std::string fileName; // as the schema allows it
    std::string code;     // attachment kind
    std::string date;     // yyyy-mm-dd
    std::string pdf;      // the document's bytes
};

// Everything the message says (UTF-8 texts).
struct XbauAntrag {
    XbauAkteur bauherr, entwurf;
    std::string kammerNummer;
    std::string bezeichnung;
    std::vector<std::string> massnahmen; // roles of ticked boxes
    std::string gemeinde;
    XbauAkteur grundstueck; // its address (name unused)
    std::string gemarkung, flur;
    std::vector<std::string> flurstuecke; // "112/4", "113"
    std::string bundesland;               // Destatis code, empty when unknown
    std::string behoerdeKennung, behoerdeName;
    std::vector<XbauAttachment> anlagen;
    // Header, set when the message is made.
    std::string uuid, created; // created: xs:dateTime
};

// The application data from the project's master data.
XbauAntrag XbauFromProject(const Projekt& p, const XbauMapping& m);

// The German names of the data the message needs and the project lacks.
std::vector<std::string> XbauMissing(const XbauAntrag& a);

// The message (UTF-8 XML) of `a`.
std::string BuildXbauMessage(const XbauAntrag& a, const XbauMapping& m);

// Checks a message against the schemas (libxml2, no network, no entity
// loading) and the business rules of the elements this program writes.
// Returns German findings, empty when the message is valid.
std::vector<std::string> ValidateXbauMessage(const std::string& xml, const std::string& schemaFile);

// "Für den XBau-Antrag fehlt: a; b" (UTF-8).
std::string XbauMissingText(const std::vector<std::string>& missing);

// Reads a received application. On failure returns false with a German
// message (UTF-8) in `error`. Never resolves a DTD or an external entity.
bool ReadXbauMessage(std::string_view bytes, XbauAntrag& out, std::string& error);

// Puts the builder, designer, plot and project data into the project's
// master data (model texts); returns the numbers changed.
std::vector<int> ApplyXbauToProject(const XbauAntrag& a, const XbauMapping& m, Projekt& p);

// Destatis code of a state ("BAY" -> "09"); empty for general sets.
std::string XbauBundesland(const std::string& stateCode);

// Splits "112/4, 112/5; 113" into parcels.
std::vector<std::string> SplitFlurstuecke(const std::string& text);

// A file name the schema's pattern accepts, from a title.
std::string XbauFileName(const std::string& titleUtf8);

} // namespace plavoro
