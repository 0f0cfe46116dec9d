#pragma once
// Qt's own texts (file, colour and font dialogs, standard buttons) in German,
// like every other text of the program.
namespace plavoro {

// Installs Qt's German translations from the Qt installation's translation
// folder into the running application, once. False when they are not installed.
bool InstallQtTranslations();

} // namespace plavoro
