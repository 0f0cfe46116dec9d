/*
 * Builds an independent copy of a project so that an export can read it while the user keeps
 * editing the original. The copy is made field by field, then the forms and master data are
 * copied. Finally the copy's modified state is cleared.
 */
#include "print/projectsnapshot.h"

#include "catalogue/catalogue.h"
#include "project/logfont.h"
#include "project/projekt.h"

namespace plavoro {

std::unique_ptr<Projekt> SnapshotProjekt(const Projekt& p) {
    auto c = std::make_unique<Projekt>();
    c->zustand = p.zustand;
    c->name = p.name;
    c->land = p.land;
    c->version = p.version;
    c->ordner = p.ordner;
    c->endung = p.endung;
    c->vorlagen = p.vorlagen;
    c->erstellt = p.erstellt;
    c->geaendert = p.geaendert;
    c->ersteller = p.ersteller;
    c->bearbeiter = p.bearbeiter;
    c->kennung = p.kennung;
    c->reserviert = p.reserviert;
    c->reserve32 = p.reserve32;
    c->bemerkung = p.bemerkung;
    c->formTabelle = p.formTabelle;
    c->aktuelleForm = p.aktuelleForm;
    c->wert2 = p.wert2;
    c->druckAuswahl = p.druckAuswahl;
    c->zustandBytes = p.zustandBytes;
    c->setsAktiv = p.setsAktiv;
    c->seitenZaehler1 = p.seitenZaehler1;
    c->seitenZaehler2 = p.seitenZaehler2;
    c->katalog = p.katalog;
    c->formSetFolder = p.formSetFolder;
    c->formSetVersion = p.formSetVersion;
    c->backupPfad = p.backupPfad;
    c->accessDatei = p.accessDatei;
    c->excelDatei = p.excelDatei;
    c->asciiDatei = p.asciiDatei;
    c->float1 = p.float1;
    c->float2 = p.float2;
    c->reserve = p.reserve;
    // The stamp picture is copied deeply and only when the source has one; otherwise the new
    // project's own value stays.
    if (p.stempel)
        c->stempel = std::make_unique<GrafikListe>(*p.stempel);
    c->randLinks = p.randLinks;
    c->randRechts = p.randRechts;
    c->randOben = p.randOben;
    c->randUnten = p.randUnten;
    c->tagesDatum = p.tagesDatum;
    c->projektDatum = p.projektDatum;
    c->projektDatumText = p.projektDatumText;
    c->feldSchrift = p.feldSchrift;
    // The copy gets no prompter, so nothing working on it can address the user through the
    // original's prompter.
    c->prompter = nullptr;

    // Each form is copied in list order, so form positions and print order match the original.
    for (const auto& f : p.formen())
        c->AppendForm(std::make_unique<FormListe>(*f));
    // Master-data records are copied into the copy's existing slots for n = 1..kMaxStamm, and only
    // where the source has a record for that slot.
    for (int n = 1; n <= kMaxStamm; ++n)
        if (const TStamm* s = p.Stamm(n))
            *c->Stamm(n) = *s;
    // This runs after every append and copy, so the snapshot starts unmodified whatever those
    // calls set.
    c->ClearModified();
    return c;
}

} // namespace plavoro
