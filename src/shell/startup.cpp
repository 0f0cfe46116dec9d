/*
 * Runs the start-up checks and steps in a fixed order and undoes their process-wide registrations
 * at the end. A failed OS or screen check returns before `app` or any process-wide state is
 * touched. Otherwise StartUp fills `app`, creates the store and the log, registers both
 * process-wide, and only then migrates, computes folders and loads settings. The returned Started
 * owns the store and the log, and ShutDown clears the registrations that point at them.
 */
#include "shell/startup.h"

#include "appcore/appstate.h"
#include "appcore/logging.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "platform/fsutil.h"
#include "platform/legacyreg.h"
#include "platform/sysinfo.h"

namespace plavoro {

Started StartUp(AppState& app, const StartInputs& in, Prompter& prompter) {
    Started s;
    if (OsTooOld(in.osMajor)) {
        prompter.Tell("Hinweis", kMsgOsTooOld, Icon::Error);
        s.result = StartResult::OsTooOld;
        return s;
    }
    if (ScreenTooSmall(in.screenWidth, in.screenHeight)) {
        prompter.Tell(kCaptionError, kMsgScreenTooSmall, Icon::Warning);
        s.result = StartResult::ScreenTooSmall;
        return s;
    }
    app.screenWidth = in.screenWidth;
    app.screenHeight = in.screenHeight;
    // The printer name is cut to its first 259 characters.
    app.defaultPrinter = in.defaultPrinter.substr(0, 259);

    app.programFolder = in.programFolder;
    app.computer = ComputerName();
    app.user = UserName();
    s.store = std::make_unique<SettingsStore>(app.programFolder, app.computer, app.user,
                                              DeploymentValue(app.programFolder, "UPDATEHOST"));
    // The store is registered before the migration and loading steps run.
    SetProcessSettings(s.store.get());
    s.log = std::make_unique<TLogging>(app.programFolder, "DruckeAusFct");
    SetProcessLog(s.log.get());

    const SettingsStore& store = *s.store;
    store.Migrate(LegacyRegistry::Load(LegacyRegistryPath(app.programFolder)));
    ComputeFolders(app);
    PublishEnvironment(app);
    CleanFormSetFolder(app.formSetFolder);

    app.addressDbPresent = !FindNoCase(DatabaseFolder(store), "PLAVORO.MDB").empty();
    if (in.lookUpRegisteredPrograms) {
        app.programMdb = RegisteredProgram(".mdb");
        app.programXls = RegisteredProgram(".xls");
        app.programPdf = RegisteredProgram(".pdf");
    }
    s.openSettingsDialog = WriteInternetDefaults(store, [&](const std::string& text) {
        return prompter.Ask(Message{kCaptionAttention, text, Icon::Question, Buttons::YesNo}) ==
               Answer::Yes;
    });
    EnableStatesOnFirstRun(store);
    LoadGlobalSettings(app, store);
    app.grauAnpassung = store.GetFlag(Key::OPTION_GRAUANPASSUNG);
    app.grauStufe = store.GetInt(Key::OPTION_GRAUSTUFE, 0, 255);
    return s;
}

void ShutDown(AppState& app, Started& s) {
    // The log is unregistered before it is destroyed, so nothing can write to it after it is
    // freed.
    app.closing = true;
    SetProcessLog(nullptr);
    s.log.reset();
    SetProcessSettings(nullptr);
}

} // namespace plavoro
