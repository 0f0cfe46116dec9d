/*
 * Decides, without any widgets, which fields of the shown page receive text on a transfer.
 * PlanAddressTransfer starts from the focused field. In group mode it fills every field of that
 * field's group; otherwise it fills the focused field and the other fields with the same master
 * number. AddressComponentOf picks which of the ten address parts each field gets. AddressMemo
 * builds the matching text, and FieldsForGroupRow maps a stored group row back to field indexes.
 */
#include "addressdb/transfer.h"

#include <QStringList>

namespace plavoro {

int AddressComponentOf(const PageField& f, bool groupMode) {
    // For example, master number 23 receives component 3.
    if (f.stammNr > 0)
        return f.stammNr % 10;
    return groupMode ? f.adressTeil : 0;
}

std::optional<std::vector<FieldWrite>> PlanAddressTransfer(const std::vector<PageField>& fields,
                                                           int focused, bool groupMode,
                                                           const std::array<QString, 10>& address) {
    if (focused < 0 || focused >= static_cast<int>(fields.size()))
        return std::nullopt;
    const PageField& f = fields[static_cast<size_t>(focused)];
    if (f.locked)
        return std::nullopt;
    // Component 2 yields an empty text, so a field mapped to it is written blank rather than
    // skipped.
    auto component = [&address](int c) {
        return c == 2 ? QString() : address[static_cast<size_t>(c)];
    };
    std::vector<FieldWrite> out;
    if (groupMode && f.gruppe != 0) {
        for (size_t i = 0; i < fields.size(); ++i) {
            const PageField& g = fields[i];
            if (g.gruppe != f.gruppe)
                continue;
            // Fields are visited in page order, so a locked field stops the group there; the
            // fields before it keep their planned writes.
            if (g.locked)
                break;
            const int c = AddressComponentOf(g, true);
            // A field with the default address part of -1 is skipped.
            if (c < 0 || c > 9)
                continue;
            out.push_back({static_cast<int>(i), component(c)});
        }
        return out;
    }
    // Any locked field that shares the focused field's number cancels the whole transfer.
    for (const PageField& g : fields)
        if (g.feldNr == f.feldNr && g.locked)
            return std::nullopt;
    const QString text = component(AddressComponentOf(f, false));
    out.push_back({focused, text});
    // Unlocked fields with the same master number get the same text, so a repeated master datum
    // stays equal across the page.
    if (f.stammNr > 0)
        for (size_t i = 0; i < fields.size(); ++i)
            if (static_cast<int>(i) != focused && fields[i].stammNr == f.stammNr &&
                !fields[i].locked)
                out.push_back({static_cast<int>(i), text});
    return out;
}

QString AddressMemo(const std::array<QString, 10>& address, bool groupMode, int component) {
    if (!groupMode)
        return component >= 0 && component <= 9 && component != 2
                   ? address[static_cast<size_t>(component)]
                   : QString();
    QStringList lines;
    // This gives nine lines, components 0, 1 and 3 to 9, in that order.
    for (int i = 0; i < 10; ++i)
        if (i != 2)
            lines << address[static_cast<size_t>(i)];
    return lines.join(QLatin1Char('\n'));
}

std::vector<int> FieldsForGroupRow(const std::vector<PageField>& fields, const GroupRowTarget& t) {
    std::vector<int> out;
    for (size_t i = 0; i < fields.size(); ++i) {
        const PageField& f = fields[i];
        // A field key matches only fields without a positive master number, so a master-data field
        // that shares the number does not take a TabelleFeld row.
        if (t.stammKey ? f.stammNr == t.number : (f.stammNr <= 0 && f.feldNr == t.number))
            out.push_back(static_cast<int>(i));
    }
    return out;
}

} // namespace plavoro
