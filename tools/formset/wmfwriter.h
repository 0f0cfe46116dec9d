#pragma once
// A small writer of Windows metafiles, enough for the page images of the demo
// form sets: window origin and extent, pens, brushes, fonts, lines, polylines,
// rectangles and text. The result can be stored in both forms the program
// reads: as a placeable metafile or as an offset metafile.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plavoro::formset {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

struct Point16 {
    int16_t x = 0, y = 0;
};

class WmfWriter {
public:
    // Pen styles and brush styles of the metafile format.
    static constexpr uint16_t kPenSolid = 0, kPenDash = 1, kPenDot = 2, kPenNull = 5;
    static constexpr uint16_t kBrushSolid = 0, kBrushNull = 1;
    // Text alignment flags.
    static constexpr uint16_t kAlignLeft = 0, kAlignRight = 2, kAlignCenter = 6;
    static constexpr uint16_t kAlignTop = 0, kAlignBaseline = 24;

    void SetWindowOrg(int x, int y);
    void SetWindowExt(int cx, int cy);
    void SetBkModeTransparent();
    void SetTextAlign(uint16_t align);
    void SetTextColor(Rgb c);

    // Create* return the object's slot; the object is not selected.
    int CreatePen(uint16_t style, int width, Rgb color);
    int CreateBrush(uint16_t style, Rgb color);
    // `height` in logical units (negative: character height), `weight` 400 normal, 700 bold.
    int CreateFont(int height, int weight, bool italic, std::string_view face);
    void Select(int slot);
    void Delete(int slot);

    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Polyline(const std::vector<Point16>& points);
    void Rectangle(int left, int top, int right, int bottom);
    // CP1252 bytes.
    void TextOut(int x, int y, std::string_view text);

    // The standard metafile: 18-byte header, the records, the end record.
    std::string Finish() const;

    size_t recordCount() const { return records_; }

private:
    void Record(uint16_t function, const std::vector<int16_t>& words);
    void RecordBytes(uint16_t function, const std::string& params);
    int TakeSlot();

    std::string body_;
    std::vector<bool> slots_;
    size_t maxSlots_ = 0;
    uint32_t maxRecordWords_ = 3;
    size_t records_ = 0;
};

// A placeable metafile: the 22-byte placement header (bounding box in logical
// units, `unitsPerInch`) in front of the standard metafile.
std::string MakePlaceable(const std::string& standard, int left, int top, int right, int bottom,
                          int unitsPerInch);

// An offset metafile: every byte raised by the format's byte offset.
std::string MakeOffset(const std::string& standard);

} // namespace plavoro::formset
