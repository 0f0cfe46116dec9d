#pragma once
// PDF/A for the documents the program writes: the rules a portal's
// validator checks first (XMP identification, output intent, embedded
// fonts, document ID, no transparency in part 1, no actions that run code
// or leave the document), read back from a finished file.
#include <string>
#include <vector>

namespace plavoro {

struct PdfAFindings {
    int part = 0;                      // pdfaid:part of the metadata, 0 = none
    std::string conformance;           // pdfaid:conformance, "B"
    std::vector<std::string> problems; // German, one per broken rule
    bool ok() const { return part > 0 && problems.empty(); }
};

// Reads `path` and checks the structural PDF/A rules of the part its
// metadata names. A file that cannot be read is one problem.
PdfAFindings CheckPdfA(const std::string& path);

// Writes a finished PDF from elsewhere (the filled official form) again as
// PDF/A-1b, or 2b when it needs transparency: XMP identification, the output
// intent of the program's own documents, standard fonts embedded, no
// scripts, annotations printable, form fields with their appearances.
// Returns the part written, 0 on failure (the target is then untouched).
int ConvertToPdfA(const std::string& in, const std::string& out);

// The line the export adds when it had to write part 2 (CP1252).
extern const char* const kMsgPdfA2b;

} // namespace plavoro
