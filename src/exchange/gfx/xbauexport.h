#pragma once
// Writes a project as an XBau application: the message with every chosen
// form as a PDF made by the program's own export (an imported official PDF
// form as its filled official PDF), validated before it is written.
#include "print/gfx/renderpage.h"

#include <string>
#include <vector>

namespace plavoro {

class Projekt;

struct XbauExportRequest {
    std::string programFolder; // with trailing "/": the XBAU folder and the mapping
    std::vector<int> forms;    // form positions; empty = every form but the house file
    RenderOptions render;
    bool pdfA = true;
    std::string behoerdeKennung, behoerdeName; // the authority, when the settings name it
};

struct XbauExportResult {
    bool ok = false;
    std::string error;                 // German, UTF-8; empty when ok
    std::vector<std::string> missing;  // the data the project lacks
    std::vector<std::string> findings; // schema and rule findings
    int attachments = 0;
    size_t bytes = 0;
};

// Builds, validates and writes the message to `outFile` (written beside and
// renamed). An invalid message is never written. `p` is used for the PDF
// export (its print selection is overwritten): pass a snapshot when the user
// may go on working.
XbauExportResult ExportXbau(const XbauExportRequest& rq, Projekt& p, const std::string& outFile);

// The forms an application takes by default: every form of the project but
// the house-file documents, in list order.
std::vector<int> XbauDefaultForms(const Projekt& p);

} // namespace plavoro
