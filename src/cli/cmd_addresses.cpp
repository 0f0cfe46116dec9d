// addresses list|add|delete and texts list|add: the address and text
// database of the configured installation.
#include "cli/cli.h"

#include "addressdb/database.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "platform/sysinfo.h"

#include <iostream>
#include <iterator>

namespace plavoro::cli {
namespace {

// Reading never creates the database; "add" does so when asked to.
std::unique_ptr<AddressDb> OpenConfigured(const Context& ctx, bool create = false) {
    // The settings are read for this computer and user, with the deployment value "UPDATEHOST" of
    // the program folder, and the database location is then taken from them by DbLocationFrom.
    SettingsStore store(ctx.home, ComputerName(), UserName(),
                        DeploymentValue(ctx.home, "UPDATEHOST"));
    // Messages from opening are collected here instead of shown as dialogs, and each one is echoed
    // on stderr whether or not the open succeeds.
    FixedPrompter prompter;
    QString why;
    // Only "add" with --create passes DbCreate::Always; every other call uses DbCreate::Never, so
    // a missing database is an error and is not made as a side effect.
    auto db = AddressDb::Open(DbLocationFrom(store), &prompter, &why,
                              create ? DbCreate::Always : DbCreate::Never);
    for (const Message& m : prompter.asked)
        std::cerr << Text(m.text).toStdString() << "\n";
    // A null database ends the command, and the text filled into `why` by Open goes into the error
    // line.
    if (!db)
        throw CliError("cannot open the address database: " + why.toStdString());
    return db;
}

// Command-line operands are taken as UTF-8 straight into a QString, unlike Bytes, which yields
// CP1252 bytes.
QString Arg(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Maps the ten components to JSON by index, but leaves out index 2 ("feld2"), so each address has
// nine text members. Zero category slots are dropped: kat {3, 0, 7} gives "categories": [3, 7].
QJsonObject AddressJson(const Address& a) {
    static const char* const names[10] = {"name1", "name2",   "feld2", "strasse", "plz",
                                          "ort",   "telefon", "fax",   "beruf",   "email"};
    // The id is cast to double because JSON numbers are held as double in QJsonValue.
    QJsonObject o{{"id", static_cast<double>(a.id)}, {"protected", a.isProtected()}};
    for (int i = 0; i < 10; ++i)
        if (i != 2)
            o.insert(QLatin1String(names[i]), a.feld[static_cast<size_t>(i)]);
    QJsonArray kat;
    for (int k : a.kat)
        if (k != 0)
            kat.append(k);
    o.insert(QStringLiteral("categories"), kat);
    return o;
}

// Options and flags are removed before positional() is called, because positional() fails on any
// "--option" still left before "--".
int RunAddresses(Context& ctx) {
    const auto category = ctx.args.option("--category");
    const bool protect = ctx.args.flag("--protected");
    const bool create = ctx.args.flag("--create");
    auto pos = ctx.args.positional();
    if (pos.empty())
        throw CliError("usage: addresses list|add|delete");
    // The database is opened once, before the action is known to be valid, so even an unknown
    // action needs an openable database.
    auto db = OpenConfigured(ctx, create && pos[0] == "add");
    // The schema is upgraded on every run of this command, before any action; RunTexts does not
    // call this.
    db->UpgradeSchema();
    if (pos[0] == "list") {
        if (pos.size() != 1)
            throw CliError("addresses list takes no operands");
        QJsonArray out;
        // Without --category, 0 is passed to Addresses.
        for (const Address& a : db->Addresses(category ? ToInt(*category, "category") : 0))
            out.append(AddressJson(a));
        PrintJson(QJsonValue(out));
        return 0;
    }
    if (pos[0] == "add") {
        // Components in order, leaving out the unused third one.
        static const int comps[] = {0, 1, 3, 4, 5, 6, 7, 8, 9};
        // Between one and nine operands are accepted, one per entry of comps. For example, "add
        // Meier Anna Hauptstr" fills feld[0], feld[1] and feld[3].
        if (pos.size() < 2 || pos.size() - 1 > std::size(comps))
            throw CliError("usage: addresses add NAME1 [NAME2 STRASSE PLZ ORT TELEFON FAX BERUF "
                           "EMAIL] [--protected] [--category ID]");
        Address a;
        for (size_t i = 1; i < pos.size(); ++i)
            a.feld[static_cast<size_t>(comps[i - 1])] = Arg(pos[i]);
        // --protected sets stamp to 1; without it, stamp is 0.
        a.stamp = protect ? 1 : 0;
        // Only the first category slot is filled, and only when --category is given.
        if (category)
            a.kat[0] = ToInt(*category, "category");
        auto id = db->AddAddress(a);
        if (!id)
            throw CliError("cannot store the address: " + db->lastError().toStdString());
        // The id returned by the store is put into the record, so the printed JSON carries it.
        a.id = *id;
        PrintJson(AddressJson(a));
        return 0;
    }
    if (pos[0] == "delete") {
        if (pos.size() != 2)
            throw CliError("usage: addresses delete ID");
        const int id = ToInt(pos[1], "id");
        // Each outcome except Failed ends the switch; Failed falls out of it into the error that
        // carries the database's last error text.
        switch (db->DeleteAddress(id)) {
        case DeleteResult::Deleted:
            PrintJson(QJsonObject{{"deleted", id}});
            return 0;
        case DeleteResult::Protected:
            throw CliError("address " + pos[1] + " is protected");
        case DeleteResult::Missing:
            throw CliError("no address " + pos[1]);
        case DeleteResult::Failed:
            break;
        }
        throw CliError("cannot delete: " + db->lastError().toStdString());
    }
    throw CliError("addresses: unknown action " + pos[0]);
}

// The table of a key: master-data keys hold "-1-1" after set and form.
QString TableOfKey(const QString& key) {
    // An empty key or "-" selects the general table. Otherwise the four characters from index 5
    // decide: "12345-1-1" gives the master-data table. Any other key, including one too short to
    // reach index 8, gives the field table.
    if (key.isEmpty() || key == QLatin1String("-"))
        return QLatin1String(kTextTableGeneral);
    return key.mid(5, 4) == QLatin1String("-1-1") ? QLatin1String(kTextTableStamm)
                                                  : QLatin1String(kTextTableField);
}

// The same opening rules as RunAddresses apply here, but the schema is not upgraded first.
int RunTexts(Context& ctx) {
    const bool create = ctx.args.flag("--create");
    auto pos = ctx.args.positional();
    if (pos.empty())
        throw CliError("usage: texts list [KEY] | texts add KEY [TEXT]");
    auto db = OpenConfigured(ctx, create && pos[0] == "add");
    if (pos[0] == "list") {
        if (pos.size() > 2)
            throw CliError("usage: texts list [KEY]");
        // Without a KEY the empty key selects the general table, which lists plain texts with no
        // key or group.
        const QString key = pos.size() == 2 ? Arg(pos[1]) : QString();
        const QString table = TableOfKey(key);
        QJsonArray out;
        if (table == QLatin1String(kTextTableGeneral)) {
            for (const QString& t : db->GeneralTexts())
                out.append(QJsonObject{{"text", t}});
        } else {
            for (const TextRow& r : db->FieldTexts(table, key))
                out.append(QJsonObject{
                    {"key", r.feldId}, {"text", r.text}, {"gruppe", r.gruppe}, {"stamp", r.stamp}});
        }
        PrintJson(QJsonObject{{"table", table}, {"texts", out}});
        return 0;
    }
    if (pos[0] == "add") {
        if (pos.size() < 2 || pos.size() > 3)
            throw CliError("usage: texts add KEY [TEXT]  (KEY \"-\" for a general text; TEXT "
                           "from stdin when left out)");
        const QString key = Arg(pos[1]);
        QString text;
        if (pos.size() == 3) {
            text = Arg(pos[2]);
        } else {
            // Reads stdin to its end. Trailing CR and LF are stripped ("Text\r\n" becomes "Text"),
            // while line breaks inside the text are kept.
            std::string in((std::istreambuf_iterator<char>(std::cin)),
                           std::istreambuf_iterator<char>());
            while (!in.empty() && (in.back() == '\n' || in.back() == '\r'))
                in.pop_back();
            text = Arg(in);
        }
        // A text that is empty after stripping, such as stdin holding only newlines, is refused.
        if (text.isEmpty())
            throw CliError("texts add: empty text");
        const QString table = TableOfKey(key);
        const bool added = table == QLatin1String(kTextTableGeneral)
                               ? db->AddGeneralText(text)
                               : db->AddFieldText(table, key, text);
        // A failed add counts as success when the text is already stored. A duplicate therefore
        // prints "added": false instead of an error.
        if (!added && !db->TextExists(table, key, text))
            throw CliError("cannot store the text: " + db->lastError().toStdString());
        // The key is printed empty for a general text, since that table holds no key.
        PrintJson(QJsonObject{{"table", table},
                              {"key", table == QLatin1String(kTextTableGeneral) ? QString() : key},
                              {"text", text},
                              {"added", added}});
        return 0;
    }
    throw CliError("texts: unknown action " + pos[0]);
}

} // namespace

// The registration runs during static initialisation through the static bool that the macro
// declares.
PLAVORO_CLI_COMMAND("addresses",
                    "addresses list [--category ID] | add NAME1 [NAME2 STRASSE PLZ ORT TELEFON "
                    "FAX BERUF EMAIL] [--protected] [--category ID] [--create] | delete ID",
                    RunAddresses);
PLAVORO_CLI_COMMAND("texts", "texts list [KEY] | texts add KEY [TEXT] [--create]", RunTexts);

} // namespace plavoro::cli
