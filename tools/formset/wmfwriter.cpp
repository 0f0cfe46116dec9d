/*
 * Builds a standard metafile in memory: each drawing call appends one record (a 32-bit size in
 * words, a 16-bit function number, then the little-endian parameters) to body_. Along the way it
 * tracks the largest record and the peak number of object slots. Pens, brushes and fonts each take
 * an object-table slot, and Select and Delete refuse slots that are not in use. Finish prefixes
 * the 9-word header and appends the end record. MakePlaceable and MakeOffset wrap or transform a
 * finished stream.
 */
#include "wmfwriter.h"

#include "catalogue/orvformat.h"

#include <algorithm>
#include <stdexcept>

namespace plavoro::formset {

namespace {

// Function numbers of the records we write.
constexpr uint16_t kEof = 0x0000;
constexpr uint16_t kSetBkMode = 0x0102;
constexpr uint16_t kSetTextAlign = 0x012E;
constexpr uint16_t kSelectObject = 0x012D;
constexpr uint16_t kDeleteObject = 0x01F0;
constexpr uint16_t kSetTextColor = 0x0209;
constexpr uint16_t kSetWindowOrg = 0x020B;
constexpr uint16_t kSetWindowExt = 0x020C;
constexpr uint16_t kLineTo = 0x0213;
constexpr uint16_t kMoveTo = 0x0214;
constexpr uint16_t kCreatePen = 0x02FA;
constexpr uint16_t kCreateFont = 0x02FB;
constexpr uint16_t kCreateBrush = 0x02FC;
constexpr uint16_t kPolyline = 0x0325;
constexpr uint16_t kRectangle = 0x041B;
constexpr uint16_t kTextOut = 0x0521;

// Low byte first; Put32 likewise writes the low word first.
void Put16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}

void Put32(std::string& s, uint32_t v) {
    Put16(s, static_cast<uint16_t>(v & 0xFFFF));
    Put16(s, static_cast<uint16_t>(v >> 16));
}

// Saturates instead of wrapping, e.g. 40000 becomes 32767 and -40000 becomes -32768.
int16_t Clamp16(int v) {
    return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

// Four bytes: red, green, blue, then a zero byte.
std::string Colorref(Rgb c) {
    std::string s;
    s.push_back(static_cast<char>(c.r));
    s.push_back(static_cast<char>(c.g));
    s.push_back(static_cast<char>(c.b));
    s.push_back('\0');
    return s;
}

} // namespace

// The size counts the 3-word record head plus the parameters padded to an even byte count. For
// example, 5 parameter bytes are padded to 6, giving 3 + 3 = 6 words.
void WmfWriter::RecordBytes(uint16_t function, const std::string& params) {
    std::string p = params;
    if (p.size() % 2)
        p.push_back('\0');
    uint32_t words = static_cast<uint32_t>(3 + p.size() / 2);
    Put32(body_, words);
    Put16(body_, function);
    body_ += p;
    // Finish writes both the peak record size and the record count into the header.
    maxRecordWords_ = std::max(maxRecordWords_, words);
    ++records_;
}

// A created object takes the lowest free slot of the object table.
int WmfWriter::TakeSlot() {
    // For example, with slots {used, free, used} this returns 1; when every slot is used, a new
    // slot is appended at the end. The create record is written before the slot is taken.
    auto it = std::find(slots_.begin(), slots_.end(), false);
    int slot = static_cast<int>(it - slots_.begin());
    if (it == slots_.end())
        slots_.push_back(true);
    else
        *it = true;
    // The header needs the peak number of slots ever held, not the current number.
    maxSlots_ = std::max(maxSlots_, slots_.size());
    return slot;
}

// Negative values are stored as two's complement through the unsigned cast.
void WmfWriter::Record(uint16_t function, const std::vector<int16_t>& words) {
    std::string p;
    for (int16_t w : words)
        Put16(p, static_cast<uint16_t>(w));
    RecordBytes(function, p);
}

// Parameters of the coordinate records are stored y before x.
void WmfWriter::SetWindowOrg(int x, int y) {
    Record(kSetWindowOrg, {Clamp16(y), Clamp16(x)});
}

void WmfWriter::SetWindowExt(int cx, int cy) {
    Record(kSetWindowExt, {Clamp16(cy), Clamp16(cx)});
}

void WmfWriter::SetBkModeTransparent() {
    Record(kSetBkMode, {1});
}

void WmfWriter::SetTextAlign(uint16_t align) {
    Record(kSetTextAlign, {static_cast<int16_t>(align)});
}

void WmfWriter::SetTextColor(Rgb c) {
    RecordBytes(kSetTextColor, Colorref(c));
}

// The width is written as a point whose y is 0, followed by the colour.
int WmfWriter::CreatePen(uint16_t style, int width, Rgb color) {
    std::string p;
    Put16(p, style);
    Put16(p, static_cast<uint16_t>(Clamp16(width)));
    Put16(p, 0);
    p += Colorref(color);
    RecordBytes(kCreatePen, p);
    return TakeSlot();
}

int WmfWriter::CreateBrush(uint16_t style, Rgb color) {
    std::string p;
    Put16(p, style);
    p += Colorref(color);
    Put16(p, 0);
    RecordBytes(kCreateBrush, p);
    return TakeSlot();
}

// The fixed part is 18 bytes. The face name is cut to 31 characters and always zero-terminated.
int WmfWriter::CreateFont(int height, int weight, bool italic, std::string_view face) {
    std::string p;
    Put16(p, static_cast<uint16_t>(Clamp16(height)));
    Put16(p, 0); // width
    Put16(p, 0); // escapement
    Put16(p, 0); // orientation
    Put16(p, static_cast<uint16_t>(weight));
    p.push_back(italic ? 1 : 0);
    p.push_back(0);    // underline
    p.push_back(0);    // strike-out
    p.push_back(0);    // ANSI character set
    p.push_back(0);    // output precision
    p.push_back(0);    // clip precision
    p.push_back(2);    // proof quality
    p.push_back(0x22); // variable pitch, swiss family
    std::string name(face.substr(0, 31));
    p += name;
    p.push_back('\0');
    RecordBytes(kCreateFont, p);
    return TakeSlot();
}

// Misuse throws here, so it never reaches the file.
void WmfWriter::Select(int slot) {
    if (slot < 0 || static_cast<size_t>(slot) >= slots_.size() ||
        !slots_[static_cast<size_t>(slot)])
        throw std::logic_error("metafile: selecting a free object slot");
    Record(kSelectObject, {static_cast<int16_t>(slot)});
}

void WmfWriter::Delete(int slot) {
    if (slot < 0 || static_cast<size_t>(slot) >= slots_.size() ||
        !slots_[static_cast<size_t>(slot)])
        throw std::logic_error("metafile: deleting a free object slot");
    Record(kDeleteObject, {static_cast<int16_t>(slot)});
    // Cleared only after the delete record, so the next created object can reuse this slot.
    slots_[static_cast<size_t>(slot)] = false;
}

void WmfWriter::MoveTo(int x, int y) {
    Record(kMoveTo, {Clamp16(y), Clamp16(x)});
}

void WmfWriter::LineTo(int x, int y) {
    Record(kLineTo, {Clamp16(y), Clamp16(x)});
}

// Unlike MoveTo, points go x before y after the count, and they are not clamped.
void WmfWriter::Polyline(const std::vector<Point16>& points) {
    std::vector<int16_t> w;
    w.push_back(static_cast<int16_t>(points.size()));
    for (const Point16& pt : points) {
        w.push_back(pt.x);
        w.push_back(pt.y);
    }
    Record(kPolyline, w);
}

void WmfWriter::Rectangle(int left, int top, int right, int bottom) {
    // The parameters are written in reverse order: bottom, right, top, left.
    Record(kRectangle, {Clamp16(bottom), Clamp16(right), Clamp16(top), Clamp16(left)});
}

// Layout is the length, the text padded to even, then y and x. For example, "Abc" gives 2+3+1+4 =
// 10 bytes, so the record is 8 words.
void WmfWriter::TextOut(int x, int y, std::string_view text) {
    std::string p;
    Put16(p, static_cast<uint16_t>(text.size()));
    p += text;
    if (p.size() % 2)
        p.push_back('\0');
    Put16(p, static_cast<uint16_t>(Clamp16(y)));
    Put16(p, static_cast<uint16_t>(Clamp16(x)));
    RecordBytes(kTextOut, p);
}

std::string WmfWriter::Finish() const {
    std::string end;
    Put32(end, 3);
    Put16(end, kEof);
    // The size covers the 18-byte header, the body and the 6-byte end record; with an empty body
    // it is (18+0+6)/2 = 12 words.
    uint32_t totalWords = static_cast<uint32_t>((18 + body_.size() + end.size()) / 2);
    std::string h;
    Put16(h, 1);      // metafile in a file
    Put16(h, 9);      // header size in words
    Put16(h, 0x0300); // format version
    Put32(h, totalWords);
    Put16(h, static_cast<uint16_t>(maxSlots_));
    Put32(h, maxRecordWords_);
    Put16(h, 0); // unused
    return h + body_ + end;
}

// Prepends a 22-byte header. Its last word is the XOR of the 10 words before it; the bounds are
// clamped but unitsPerInch is not.
std::string MakePlaceable(const std::string& standard, int left, int top, int right, int bottom,
                          int unitsPerInch) {
    std::string h;
    Put32(h, 0x9AC6CDD7u);
    Put16(h, 0); // handle, always zero in a file
    Put16(h, static_cast<uint16_t>(Clamp16(left)));
    Put16(h, static_cast<uint16_t>(Clamp16(top)));
    Put16(h, static_cast<uint16_t>(Clamp16(right)));
    Put16(h, static_cast<uint16_t>(Clamp16(bottom)));
    Put16(h, static_cast<uint16_t>(unitsPerInch));
    Put32(h, 0);
    uint16_t sum = 0;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        sum ^=
            static_cast<uint16_t>(static_cast<uint8_t>(h[i]) | static_cast<uint8_t>(h[i + 1]) << 8);
    Put16(h, sum);
    return h + standard;
}

// Works on a copy; each byte gets kOffsetMetafileByteOffset added and keeps only the low 8 bits.
std::string MakeOffset(const std::string& standard) {
    std::string out = standard;
    for (char& c : out)
        c = static_cast<char>(static_cast<uint8_t>(c) + kOffsetMetafileByteOffset);
    return out;
}

} // namespace plavoro::formset
