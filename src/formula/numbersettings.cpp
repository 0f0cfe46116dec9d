/*
 * Builds NumberSettings either from the application state loaded at start-up or from the FORMAT
 * entries of a settings store.
 */
#include "formula/numbersettings.h"

#include "appcore/appstate.h"
#include "appcore/settings.h"

namespace plavoro {

NumberSettings NumberSettings::FromApp(const AppState& app) {
    NumberSettings s;
    s.dezimal = app.dezimal;
    s.tausend = app.tausend;
    s.datum = app.datum;
    s.numerisch = app.numerisch;
    s.ganzzahl = app.ganzzahl;
    s.runden = app.runden;
    s.nullen = app.nullen;
    return s;
}

NumberSettings NumberSettings::FromStore(const SettingsStore& store) {
    NumberSettings s;
    // A one-character setting takes the first character of its stored text; an empty entry keeps
    // the struct's default, e.g. ',' for the decimal point.
    auto ch = [&](Key k, char fallback) {
        std::string v = store.Get(k);
        return v.empty() ? fallback : v[0];
    };
    s.dezimal = ch(Key::FORMAT_DEZIMAL, s.dezimal);
    s.tausend = ch(Key::FORMAT_TAUSEND, s.tausend);
    s.datum = ch(Key::FORMAT_DATUM, s.datum);
    // Pictures are taken as stored, so an empty entry gives an empty picture, not the default one.
    s.numerisch = store.Get(Key::FORMAT_NUMERISCH);
    s.ganzzahl = store.Get(Key::FORMAT_GANZZAHL);
    s.runden = store.GetFlag(Key::FORMAT_RUNDEN);
    s.nullen = store.GetFlag(Key::FORMAT_NULLEN);
    return s;
}

} // namespace plavoro
