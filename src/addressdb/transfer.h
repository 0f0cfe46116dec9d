#pragma once
// Which fields of a page receive which part of an address, and which field
// receives which text of a stored group: the rules of the side panel's
// double-click, without windows.
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace plavoro {

// A field of the shown page as the transfer sees it.
struct PageField {
    int feldNr = 0;  // the field's number in its form
    int stammNr = 0; // master-data number, 0 none (-1 a field the user added)
    int adressTeil = -1;
    int gruppe = 0; // address group, 0 none
    bool locked = false;
};

struct FieldWrite {
    int field; // index into the page's fields
    QString text;
};

// The component a field receives: master-data number modulo 10, else its
// address component (`groupMode`) or component 0.
int AddressComponentOf(const PageField& f, bool groupMode);

// The writes of an address transfer onto the page; nullopt when nothing
// happens (a locked field). Component 2 is never transferred.
std::optional<std::vector<FieldWrite>> PlanAddressTransfer(const std::vector<PageField>& fields,
                                                           int focused, bool groupMode,
                                                           const std::array<QString, 10>& address);

// The memo's lines for an address: in group mode every component but 2, one
// per line; otherwise the component the focused field would receive.
QString AddressMemo(const std::array<QString, 10>& address, bool groupMode, int component);

// A stored text row of a group: its table decides how its key names a field.
struct GroupRowTarget {
    bool stammKey = false;
    int number = 0; // field number, or master-data number for a master-data key
};
// The fields of the page a row of a group is written into.
std::vector<int> FieldsForGroupRow(const std::vector<PageField>& fields, const GroupRowTarget& t);

} // namespace plavoro
