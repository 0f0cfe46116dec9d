#pragma once
// The help commands' one road to the user: help documents open in the help
// window, the vendor's web pages in the desktop's browser; whatever cannot be
// opened is said in a message instead of failing silently.
#include <string>

class QObject;
class QUrl;

namespace plavoro {

class Prompter;

// The anchor of the handbook's contents page.
inline constexpr const char* kHelpContentsAnchor = "inhalt";

// Shows the document of a help file (the ".html" beside its ".HLP" name) in
// the help window, at the anchor of `topic` (0: its top). Says so and returns
// false when there is none.
bool ShowHelpDocument(Prompter& prompter, const std::string& hlpFile, int topic);

// The same at a named anchor of the document ("inhalt"; empty: its top).
bool ShowHelpDocumentAt(Prompter& prompter, const std::string& hlpFile, const std::string& anchor);

// Opens a web page (or mail address) with the program the desktop registered
// for it; when none opens it, the user gets a message through `prompter`,
// unless `context` is gone by then.
void OpenInBrowser(Prompter& prompter, const QUrl& url, QObject* context);

// The message shown when no program opens an address (CP1252).
std::string NoBrowserMessage(const QUrl& url);

} // namespace plavoro
