// Page values, drawings and fonts come from project files: the renderer must
// draw whatever a damaged file carries without crashing or overflowing.
#include "render/fixture.h"

#include "common/fuzz.h"
#include "print/gfx/renderpage.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace plavoro {
namespace {

// Reads the fuzzer's bytes as a stream of numbers and texts.
class ByteReader {
public:
    // The reader holds only a reference, so the string it reads must outlive it; here each fuzz
    // input outlives the reader made from it inside the run.
    explicit ByteReader(const std::string& d) : d_(d) {}
    int16_t I16() {
        // Two bytes are joined, one as the low half and one as the high half, then reinterpreted
        // as signed, so every value from -32768 to 32767 can occur, negative coordinates and sizes
        // included.
        uint16_t v = static_cast<uint8_t>(Byte()) | (static_cast<uint8_t>(Byte()) << 8);
        return static_cast<int16_t>(v);
    }
    // Past the end it returns a zero byte and stops advancing, so a short input yields zeros and
    // empty texts rather than an error, and every run reads the same number of fields.
    char Byte() { return at_ < d_.size() ? d_[at_++] : '\0'; }
    std::string Text() {
        // The modulo keeps texts between 0 and 39 bytes; a length byte of 0xFF (255) gives 255 %
        // 40 = 15 characters.
        size_t n = static_cast<uint8_t>(Byte()) % 40;
        std::string t;
        for (size_t i = 0; i < n; ++i)
            t.push_back(Byte());
        return t;
    }
    LogFont Font() {
        // Exactly LogFont::kSize raw bytes are handed to FromBytes, so the renderer sees font
        // records with arbitrary, possibly meaningless, contents.
        std::string raw(LogFont::kSize, '\0');
        for (char& c : raw)
            c = Byte();
        return LogFont::FromBytes(raw.data());
    }

private:
    const std::string& d_;
    size_t at_ = 0;
};

// The form definitions are read once from an untouched project and reused, while each run below
// builds a fresh project, so damage from one input never carries into the next.
TEST(RenderFuzz, DamagedValuesElementsAndFontsDrawWithoutHarm) {
    test::TempDir dir;
    const std::string folder = test::WriteRenderFormSet(dir);
    auto base = test::MakeRenderProject(folder);
    PositionFormular pf;
    ASSERT_TRUE(ReadFormDefinitions(*base, 0, pf));

    std::string start;
    // The product is truncated to a char, which gives a seed of varied byte values.
    for (int i = 0; i < 400; ++i)
        start.push_back(static_cast<char>(i * 37 + 11));
    // The last seed carries strings the render tests treat specially, the checkbox value "X" and
    // the number "1.234,5", followed by long runs of digits.
    std::vector<std::string> corpus{start, std::string(400, '\xFF'), std::string(400, '\x80'),
                                    ":=1+2X1.234,5" + std::string(300, '7')};
    int drawn = 0;
    // The expectation at the end counts 1004 drawings, the four seeds plus 1000 further inputs.
    test::RunFuzz(corpus, 1000, [&](const std::string& bytes) {
        auto p = test::MakeRenderProject(folder);
        ByteReader in(bytes);
        FormListe* f = p->FindForm(0);
        SeiteArray* page = f->Page(1);
        for (FeldArray& rec : page->felder) {
            rec.SetWert(in.Text());
            rec.verschoben = in.Byte() & 1;
            rec.x = in.I16();
            rec.y = in.I16();
            rec.artGesetzt = in.Byte() & 1;
            // The modulo keeps field kinds within 0 to 11; element kinds below are kept within 0
            // to 6.
            rec.art = static_cast<uint8_t>(in.Byte()) % 12;
            rec.standardSchrift = in.Byte() & 1;
            // Font bytes are consumed only for fields with their own font, so one flag bit shifts
            // how every later value is read.
            if (!rec.standardSchrift)
                rec.aussehen.schrift = in.Font();
        }
        // Two signed halves form the ident number, which can therefore be negative; halves 0 and
        // -1 give 0 * 65536 - 1 = -1.
        f->wert32 = static_cast<int32_t>(in.I16()) * 65536 + in.I16();
        for (int k = 0; k < 3; ++k) {
            GrafikElement e;
            e.art = static_cast<uint8_t>(in.Byte()) % 7;
            e.links = in.I16();
            e.oben = in.I16();
            e.rechts = in.I16();
            e.unten = in.I16();
            e.attribut = static_cast<uint8_t>(in.Byte());
            e.text = in.Text();
            e.standardSchrift = in.Byte() & 1;
            e.schrift = in.Font();
            page->AddElement(e);
            FeldArray x;
            // Added fields get the same markers as the extra field of the explanation-page render
            // test.
            x.feldMarke = -1;
            x.frei = 0;
            x.x = in.I16();
            x.y = in.I16();
            x.breite = in.I16();
            x.hoehe = in.I16();
            x.art = static_cast<uint8_t>(in.Byte()) % 12;
            x.SetWert(in.Text());
            page->AddExtraField(x);
        }
        RenderOptions o;
        o.landscape = in.Byte() & 1;
        o.preview = in.Byte() & 1;
        // Font height and screen size can be zero or negative here; the rules tests expect a zero
        // screen size not to divide by zero.
        o.fontHeight = in.I16();
        o.screenWidth = in.I16();
        o.screenHeight = in.I16();
        // At 30 dpi the A4 image is only about 248 by 350 pixels.
        PrinterPage pg = A4Page(30, o.landscape);
        QImage img(pg.pageWidth, pg.pageHeight, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter painter(&img);
        // Empty resources mean no stamp picture is available to draw.
        RenderPage(painter, pg, *p, 0, pf, 1, o, RenderResources{});
        // Painting has to end before the image is destroyed at the end of the run.
        painter.end();
        ++drawn;
    });
    EXPECT_EQ(drawn, 1004);
}

} // namespace
} // namespace plavoro
