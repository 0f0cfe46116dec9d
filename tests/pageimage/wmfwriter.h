/*
 * Builds metafile bytes in memory for the tests. Each drawing call appends one record to recs_
 * through rec(), which sizes the record in 16-bit words and keeps the largest size. The finishing
 * calls standard(), placeable() and offset() wrap the collected records in a header and an end
 * record. The finishing calls are const and copy recs_, so one writer can be finished in several
 * forms. put16 and put32 write every multi-byte value little-endian.
 */
#pragma once
// A tiny metafile record writer for the tests: enough to build small page
// images record by record, in the standard, placeable and offset forms.
#include "catalogue/orvformat.h"

#include <QImage>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace plavoro::test {

class WmfWriter {
public:
    explicit WmfWriter(int objects = 16) : objects_(objects) {}

    // A record from 16-bit parameters and optional raw bytes after them.
    WmfWriter& rec(uint16_t fn, std::vector<int> words, const std::string& tail = {}) {
        // Each word keeps only its low 16 bits through int16_t, so -1 is stored as 0xFFFF and
        // 70000 wraps. The tail follows the words unchanged.
        std::string p;
        for (int w : words)
            put16(p, uint16_t(int16_t(w)));
        p += tail;
        // Records are whole 16-bit words, so an odd payload gets one zero byte.
        if (p.size() % 2)
            p.push_back('\0');
        // The size counts the 4-byte size field and the 2-byte function as 3 words, plus the
        // payload. windowOrg(10, 20) writes 4 payload bytes, which gives size 5 and 10 bytes in
        // all.
        uint32_t size = uint32_t(3 + p.size() / 2);
        put32(recs_, size);
        put16(recs_, fn);
        recs_ += p;
        // The header written by standard() reports this maximum.
        maxRecord_ = std::max(maxRecord_, size);
        return *this;
    }

    // Packs a colour into two words whose bytes run r, g, b, 0: Color(1, 2, 3) gives {0x0201, 3}.
    // Each channel should be 0..255, because a larger r spills into g's byte.
    static std::vector<int> Color(int r, int g, int b) { return {r | (g << 8), b}; }

    // Parameters are stored in reverse order here and in the shape records: y precedes x, and
    // bottom, right, top, left make up a rectangle.
    WmfWriter& windowOrg(int x, int y) { return rec(0x020B, {y, x}); }
    WmfWriter& windowExt(int x, int y) { return rec(0x020C, {y, x}); }
    WmfWriter& viewportOrg(int x, int y) { return rec(0x020D, {y, x}); }
    WmfWriter& viewportExt(int x, int y) { return rec(0x020E, {y, x}); }
    WmfWriter& mapMode(int m) { return rec(0x0103, {m}); }
    WmfWriter& pen(int style, int width, int r, int g, int b) {
        auto c = Color(r, g, b);
        return rec(0x02FA, {style, width, 0, c[0], c[1]});
    }
    WmfWriter& brush(int style, int r, int g, int b, int hatch = 0) {
        auto c = Color(r, g, b);
        return rec(0x02FC, {style, c[0], c[1], hatch});
    }
    WmfWriter& font(int height, const std::string& face, int weight = 400, int escapement = 0,
                    bool italic = false, bool underline = false, int charset = 0, int width = 0) {
        // The 8-byte tail holds italic, underline, strike-out and charset bytes plus four zero
        // bytes. The face follows, cut or zero-padded to exactly 32 bytes, so a face of 32 or more
        // characters has no terminating zero.
        std::string tail;
        tail.push_back(char(italic));
        tail.push_back(char(underline));
        tail.push_back(0); // strike out
        tail.push_back(char(charset));
        tail.append(4, '\0'); // precisions, quality, pitch and family
        std::string name = face;
        name.resize(32, '\0');
        // escapement fills both words after width.
        return rec(0x02FB, {height, width, escapement, escapement, weight}, tail + name);
    }
    WmfWriter& select(int i) { return rec(0x012D, {i}); }
    WmfWriter& del(int i) { return rec(0x01F0, {i}); }
    WmfWriter& bkMode(int m) { return rec(0x0102, {m}); }
    WmfWriter& bkColor(int r, int g, int b) { return rec(0x0201, Color(r, g, b)); }
    WmfWriter& textColor(int r, int g, int b) { return rec(0x0209, Color(r, g, b)); }
    WmfWriter& textAlign(int a) { return rec(0x012E, {a}); }
    WmfWriter& polyFill(int m) { return rec(0x0106, {m}); }
    WmfWriter& moveTo(int x, int y) { return rec(0x0214, {y, x}); }
    WmfWriter& lineTo(int x, int y) { return rec(0x0213, {y, x}); }
    WmfWriter& rectangle(int l, int t, int r, int b) { return rec(0x041B, {b, r, t, l}); }
    WmfWriter& ellipse(int l, int t, int r, int b) { return rec(0x0418, {b, r, t, l}); }
    WmfWriter& roundRect(int l, int t, int r, int b, int w, int h) {
        return rec(0x061C, {h, w, b, r, t, l});
    }
    // Arc (0x0817), pie (0x081A), chord (0x0830).
    WmfWriter& arcLike(uint16_t fn, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
        return rec(fn, {ye, xe, ys, xs, b, r, t, l});
    }
    WmfWriter& poly(uint16_t fn, std::initializer_list<int> xy) {
        // The first word is the point count, half the list: {0,0, 10,0, 10,10} gives 3. An odd
        // list's last value is written but not counted.
        std::vector<int> w{int(xy.size() / 2)};
        w.insert(w.end(), xy);
        return rec(fn, w);
    }
    WmfWriter& polyPolygon(const std::vector<std::vector<int>>& polys) {
        // Layout is the polygon count, then each polygon's point count, then all coordinates in
        // order. {{0,0,4,0,4,4},{1,1,2,1}} writes 2, then 3 and 2, then ten coordinates.
        std::vector<int> w{int(polys.size())};
        for (const auto& p : polys)
            w.push_back(int(p.size() / 2));
        for (const auto& p : polys)
            w.insert(w.end(), p.begin(), p.end());
        return rec(0x0538, w);
    }
    WmfWriter& textOut(int x, int y, const std::string& s) {
        // The count word holds the unpadded length, while the string is padded to an even size
        // before y and x follow. So "abc" writes 3, then four string bytes, then y and x.
        std::string t = s;
        if (t.size() % 2)
            t.push_back('\0');
        std::string tail = t;
        put16(tail, uint16_t(y));
        put16(tail, uint16_t(x));
        return rec(0x0521, {int(s.size())}, tail);
    }
    WmfWriter& extTextOut(int x, int y, int options, std::vector<int> rect, const std::string& s,
                          std::vector<int> dx = {}) {
        // Words run y, x, length, options, then whatever rect holds (an empty rect writes none).
        // The padded string and one word per dx value follow in the tail.
        std::vector<int> w{y, x, int(s.size()), options};
        w.insert(w.end(), rect.begin(), rect.end());
        std::string t = s;
        if (t.size() % 2)
            t.push_back('\0');
        for (int d : dx)
            put16(t, uint16_t(d));
        return rec(0x0A32, w, t);
    }
    WmfWriter& saveDC() { return rec(0x001E, {}); }
    WmfWriter& restoreDC(int n) { return rec(0x0127, {n}); }
    WmfWriter& intersectClip(int l, int t, int r, int b) { return rec(0x0416, {b, r, t, l}); }
    WmfWriter& excludeClip(int l, int t, int r, int b) { return rec(0x0415, {b, r, t, l}); }

    // A 24-bit bottom-up device-independent bitmap of `img`.
    static std::string Dib(const QImage& img) {
        std::string d;
        int w = img.width(), h = img.height();
        // Rows are padded to a multiple of 4 bytes: w = 5 gives (120 + 31) / 32 * 4 = 16 bytes, 15
        // of pixels and one zero.
        int stride = ((w * 24 + 31) / 32) * 4;
        // A 40-byte info header follows: size, width, a positive height for bottom-up rows, one
        // plane, 24 bits, no compression and the image size, then four zero fields.
        put32(d, 40);
        put32(d, uint32_t(w));
        put32(d, uint32_t(h));
        put16(d, 1);
        put16(d, 24);
        put32(d, 0);
        put32(d, uint32_t(stride * h));
        put32(d, 0);
        put32(d, 0);
        put32(d, 0);
        put32(d, 0);
        // The last image row comes first, and each pixel is written as blue, green, red bytes.
        for (int y = h - 1; y >= 0; --y) {
            std::string row;
            for (int x = 0; x < w; ++x) {
                QRgb c = img.pixel(x, y);
                row.push_back(char(qBlue(c)));
                row.push_back(char(qGreen(c)));
                row.push_back(char(qRed(c)));
            }
            row.resize(size_t(stride), '\0');
            d += row;
        }
        return d;
    }
    // A bottom-up 4 × 2 bitmap with a two-colour palette: 8 bits run-length
    // encoded (`rle`) or 1 bit per pixel.
    static std::string PaletteDib(bool rle) {
        std::string d;
        put32(d, 40);
        put32(d, 4);
        put32(d, 2);
        put16(d, 1);
        put16(d, rle ? 8 : 1);
        // The compression word is 1 for the run-length form and 0 for the 1-bit form.
        put32(d, rle ? 1 : 0);
        // The image size and both resolutions stay zero.
        d.append(12, '\0');
        put32(d, 2); // colours used
        put32(d, 0);
        d += std::string("\0\0\xFF\0\xFF\0\0\0", 8); // red, blue
        if (rle)
            d += std::string("\x04\x01\x00\x00\x02\x00\x02\x01\x00\x01", 10);
        else
            d += std::string("\xA0\0\0\0\x50\0\0\0", 8);
        return d;
    }
    WmfWriter& stretchDib(int x, int y, int w, int h, const QImage& img,
                          uint32_t rop = 0x00CC0020) {
        // The raster operation goes low word first. The source size comes from img with a source
        // origin of 0, 0, and the destination rectangle comes from the arguments, all in reversed
        // order.
        return rec(
            0x0F43,
            {int(rop & 0xFFFF), int(rop >> 16), 0, img.height(), img.width(), 0, 0, h, w, y, x},
            Dib(img));
    }
    WmfWriter& setDIBitsToDevice(int x, int y, const QImage& img) {
        return rec(0x0D33, {0, img.height(), 0, 0, 0, img.height(), img.width(), y, x}, Dib(img));
    }

    // Header, records and the end record.
    std::string standard() const {
        std::string body = recs_;
        // The end record has size 3 words and function 0.
        put32(body, 3);
        put16(body, 0);
        std::string h;
        // The nine-word header holds type 1, header size 9, version 0x0300, total size in words,
        // object count, largest record and a zero word.
        put16(h, 1);
        put16(h, 9);
        put16(h, 0x0300);
        // The 18 header bytes plus records and end record, halved into words; the body is always
        // even because rec pads.
        put32(h, uint32_t((18 + body.size()) / 2));
        put16(h, uint16_t(objects_));
        put32(h, std::max<uint32_t>(maxRecord_, 3));
        put16(h, 0);
        return h + body;
    }
    std::string placeable(int l, int t, int r, int b, int inch) const {
        std::string h;
        // This builds a 22-byte prefix: a fixed 32-bit key, a zero word, the bounds l, t, r, b cut
        // to 16 bits, the units per inch, a zero 32-bit word and a checksum.
        put32(h, 0x9AC6CDD7);
        put16(h, 0);
        put16(h, uint16_t(l));
        put16(h, uint16_t(t));
        put16(h, uint16_t(r));
        put16(h, uint16_t(b));
        put16(h, uint16_t(inch));
        put32(h, 0);
        uint16_t sum = 0;
        // The checksum XORs the ten little-endian words written so far, bytes 0 to 19.
        for (size_t i = 0; i < 20; i += 2)
            sum ^= uint16_t(uint8_t(h[i]) | (uint8_t(h[i + 1]) << 8));
        put16(h, sum);
        return h + standard();
    }
    std::string offset() const {
        std::string s = standard();
        // Adds kOffsetMetafileByteOffset to every byte of the standard form; the sum wraps modulo
        // 256 through uint8_t.
        for (char& c : s)
            c = char(uint8_t(c) + kOffsetMetafileByteOffset);
        return s;
    }

    // Low byte first; put32 likewise writes its low word first.
    static void put16(std::string& s, uint16_t v) {
        s.push_back(char(v & 0xFF));
        s.push_back(char(v >> 8));
    }
    static void put32(std::string& s, uint32_t v) {
        put16(s, uint16_t(v & 0xFFFF));
        put16(s, uint16_t(v >> 16));
    }

private:
    // Holds the records added so far, without header or end record.
    std::string recs_;
    // This value is written as the header's object count; it is not checked against select or del
    // calls.
    int objects_;
    // The largest record in words; it starts at 3, the end record's size, so an empty writer still
    // reports 3.
    uint32_t maxRecord_ = 3;
};

} // namespace plavoro::test
