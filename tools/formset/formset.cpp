// The form-set builder of the bundled demo installation: reads the demo
// forms' description files and writes every file of a form set from them.
// One file over 1,000 lines on purpose: it is a build tool, not part of the
// program, and its parser and writers share description types that nothing
// else uses.
#include "formset.h"

#include "appcore/settings.h"
#include "appcore/states.h"
#include "platform/cp1252.h"
#include "platform/fsutil.h"
#include "wmfwriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

namespace plavoro::formset {

namespace fs = std::filesystem;

// Builds the message as "file:line: message" for printing, and keeps the file and line apart as
// well, so callers such as the set reader can report where a description went wrong.
DescError::DescError(const std::string& f, int l, const std::string& message)
    : std::runtime_error(f + ":" + std::to_string(l) + ": " + message), file(f), line(l) {}

// Gives the page window, as origin and extent in layout units, for a form's orientation. The
// parser places and checks every field against it, and the metafile and placeable-header writers
// use the same numbers, so what the parser checks is what the page image shows.
PageFrame FrameFor(bool landscape) {
    // Portrait: fields are measured from (134, 58) with 2224 x 3343 units to the
    // printable area and drawn 4 units lower, so the image starts at y 54.
    // Landscape: the renderer adds 110 to x and subtracts 113 from y and scales
    // by 141/100 across and 1/1.5 down, which gives this window.
    if (landscape)
        return {24, 171, 3136, 2229};
    return {134, 54, 2224, 3343};
}

namespace {

// 300 layout units per inch over 25.4 mm per inch, about 11.81 units per millimetre.
constexpr double kUnitsPerMm = 300.0 / 25.4;
// The only field kinds AddField accepts, each a single letter. The helpers below sort some of them
// into checkbox, number and date kinds; every other letter here is sized as a text field.
const char* const kKindLetters = "aAbnNgGxXydDtTiIeEfFs";

// Rounds to the nearest unit: Mm(2) is lround(23.62) = 24, and Mm(0.4) is lround(4.72) = 5.
int Mm(double mm) {
    return static_cast<int>(std::lround(mm * kUnitsPerMm));
}

// Checkbox kinds get fixed-size squares in ScreenRect, PaperRect and Fit instead of sizes taken
// from the box.
bool IsCheck(char k) {
    return k == 'x' || k == 'X' || k == 'y';
}
// Number kinds are held to one line's height and shifted further right than text, both on screen
// and on paper.
bool IsNumber(char k) {
    return std::strchr("nNgGeEfF", k) != nullptr;
}
// Date kinds get a fixed height like numbers, and a width without the three-column deduction that
// text fields have.
bool IsDate(char k) {
    return std::strchr("dDtT", k) != nullptr;
}

// Where the field shows on screen (the page window's layout rules, expressed
// in layout units for a screen of ordinary width) and where it prints.
Box ScreenRect(const FieldDesc& f, bool narrow) {
    // Fit sets a text field's x to 6 units inside its box, so starting the screen rectangle 6
    // units left of x puts it on the box's left edge. For numbers, x sits 26 units in, so the
    // screen rectangle starts 20 units into the box.
    Box b;
    b.x = f.x - 6;
    b.y = f.y;
    if (IsCheck(f.kind)) {
        // A checkbox shows as a fixed square, 38 units on narrow forms and 50 otherwise, whatever
        // its width and height columns say.
        b.w = b.h = narrow ? 38 : 50;
        return b;
    }
    // 2.85 units per width column; text fields lose three columns. With breite 100, a text field
    // is ceil(276.45) = 277 units wide and a date field 285.
    double w = IsDate(f.kind) ? 2.85 * f.breite : 2.85 * (f.breite - 3);
    // A date that carries a master-data number is at least 300 units wide, even if its column
    // count would give less.
    if (IsDate(f.kind) && f.stamm > 0)
        w = std::max(w, 300.0);
    b.w = static_cast<int>(std::ceil(w));
    // Numbers and dates are always 50 units high. Other fields take 3.5625 units per height line,
    // so 14 lines give ceil(49.875) = 50.
    b.h = (IsNumber(f.kind) || IsDate(f.kind)) ? 50 : static_cast<int>(std::ceil(3.5625 * f.hoehe));
    return b;
}

Box PaperRect(const FieldDesc& f) {
    Box b;
    if (IsCheck(f.kind)) {
        // The cross: the text rectangle less one unit, 0.6 of its width,
        // 3 units to the left and 2 down.
        int w = (f.breite * 3 + 3) * 2224 / 2368;
        int h = f.hoehe * 3 * 3343 / 3494;
        b.x = f.x;
        b.y = f.y + 5;
        b.w = static_cast<int>((w - 6) * 0.6);
        b.h = h - 6;
        return b;
    }
    // Numbers print 20 units and stamps 11 units left of their place.
    b.x = f.x - (IsNumber(f.kind) ? 20 : f.kind == 's' ? 11 : 0);
    b.y = f.y;
    // Integer arithmetic throughout. With breite 100 this is 303*2224/2368 = 284 units.
    b.w = (f.breite * 3 + 3) * 2224 / 2368;
    // The height is first scaled by 1.24 and truncated. With hoehe 14: 17 lines, then 51*3343/3494
    // = 48 units.
    b.h = static_cast<int>(f.hoehe * 1.24) * 3 * 3343 / 3494;
    return b;
}

// The smallest box that holds both boxes. It uses each box's right() and bottom() as its far
// edges, so Fit can test the screen and paper places together with one Contains call.
Box Union(const Box& a, const Box& b) {
    Box u;
    u.x = std::min(a.x, b.x);
    u.y = std::min(a.y, b.y);
    u.w = std::max(a.right(), b.right()) - u.x;
    u.h = std::max(a.bottom(), b.bottom()) - u.y;
    return u;
}

// Checkbox squares drawn on the page image, in layout units.
int CheckSide(bool narrow) {
    // Slightly larger than ScreenRect's checkbox square. Fit puts that square 2 units below the
    // box top, so 50 + 2 fits into 52 and 38 + 2 into 41. The narrow paper cross also ends at 7 +
    // 34 = 41, which still fits.
    return narrow ? 41 : 52;
}

// The quoted flag lets Option reject a quoted "A=B", so that label text is never taken for an
// option.
struct Token {
    std::string text;
    bool quoted = false;
};

// Splits on blanks, tabs and CR. A '#' only starts a comment at the beginning of a token, so "a#b"
// stays one word. Quoted text runs to the next double quote and has no escape, so it cannot
// contain a quote; a missing closing quote throws with the file and line.
std::vector<Token> Tokenize(const std::string& line, const std::string& file, int lineNo) {
    std::vector<Token> out;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        if (line[i] == '#')
            break;
        Token t;
        if (line[i] == '"') {
            size_t end = line.find('"', i + 1);
            if (end == std::string::npos)
                throw DescError(file, lineNo, "unterminated quoted text");
            t.text = line.substr(i + 1, end - i - 1);
            t.quoted = true;
            i = end + 1;
        } else {
            size_t end = line.find_first_of(" \t\r", i);
            if (end == std::string::npos)
                end = line.size();
            t.text = line.substr(i, end - i);
            i = end;
        }
        out.push_back(std::move(t));
    }
    return out;
}

// A string of nothing but blanks, tabs and CR gives the empty string.
std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return {};
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
    // The search resumes after the text just inserted, so a replacement that contains the searched
    // text is not replaced again and the loop ends. For example, replacing "{i}" with "{i}{i}" in
    // "{i}" gives "{i}{i}".
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
}

// Parses one description text into forms. Besides the forms it keeps the current file and line for
// error messages, the millimetre offset of enclosing repeats, the include depth, and the value
// indexes used on the current page. Its state is not reset at the end, so each parser instance
// serves a single Run.
class Parser {
public:
    Parser(std::string file) : file_(std::move(file)) {}

    using Lines = std::vector<std::pair<int, std::string>>;

    // Any description error is thrown as DescError. Finish runs here only for the last form,
    // because each new "form" command finishes the one before it.
    std::vector<FormDesc> Run(const std::string& text) {
        Lines lines = SplitText(text);
        Block(lines, 0, lines.size(), 0);
        Finish();
        return std::move(forms_);
    }

private:
    // The whole token must be a number: "12x" and "" are refused, as are infinite values and any
    // value whose magnitude exceeds 99999. Exponent forms such as "1e3" pass, because strtod reads
    // them.
    double Num(const Token& t) const {
        char* end = nullptr;
        double v = std::strtod(t.text.c_str(), &end);
        if (t.text.empty() || *end != '\0')
            throw DescError(file_, line_, "number expected, found \"" + t.text + "\"");
        if (!std::isfinite(v) || std::fabs(v) > 99999)
            throw DescError(file_, line_, "number out of range: \"" + t.text + "\"");
        return v;
    }
    // Built on Num, so it has the same range limit; "3.0" is accepted as 3, while "3.5" is
    // refused.
    int Int(const Token& t) const {
        double v = Num(t);
        if (v != std::floor(v))
            throw DescError(file_, line_, "whole number expected, found \"" + t.text + "\"");
        return static_cast<int>(v);
    }
    void Need(const std::vector<Token>& t, size_t n, const char* usage) const {
        if (t.size() < n)
            throw DescError(file_, line_, std::string("too few values; usage: ") + usage);
    }
    // The description files are UTF-8; every text stored in a form is converted to CP1252 here,
    // the encoding the written files carry.
    std::string Text(const Token& t) const { return Cp1252FromUtf8(t.text); }

    // Every command that belongs to a form fails with a clear message if no "form" line came
    // before it.
    FormDesc& Form() {
        if (forms_.empty())
            throw DescError(file_, line_, "\"form\" expected first");
        return forms_.back();
    }
    // The limit is checked each time a drawing step or field is about to be added, so a repeat of
    // 100 inside another repeat of 100 stops at 20000 steps instead of running on.
    PageDesc& Page() {
        FormDesc& f = Form();
        if (f.pages.empty())
            throw DescError(file_, line_, "\"page\" expected before drawing or fields");
        // Far more than any form page needs; keeps nested repeats bounded.
        if (f.pages.back().ops.size() > 20000)
            throw DescError(file_, line_, "too many drawing steps on one page");
        return f.pages.back();
    }
    // Depends on the current form's orientation, which is why "landscape" is refused after the
    // first page: coordinates already converted would otherwise belong to the other window.
    PageFrame Frame() { return FrameFor(Form().landscape != 0); }
    // Millimetres from the frame origin, plus the offset of enclosing repeats. In portrait with no
    // repeat, X(10) = 134 + Mm(10) = 134 + 118 = 252.
    int X(double mm) { return Frame().orgX + Mm(mm + offX_); }
    int Y(double mm) { return Frame().orgY + Mm(mm + offY_); }

    // Runs lines from..to-1. Inside a repeat, iter is the 1-based run number and "{i}" in a line
    // becomes that number before tokenizing, so labels and ids can differ per run.
    void Block(const Lines& lines, size_t from, size_t to, int iter) {
        for (size_t k = from; k < to; ++k) {
            line_ = lines[k].first;
            std::string raw = lines[k].second;
            if (iter > 0)
                ReplaceAll(raw, "{i}", std::to_string(iter));
            std::vector<Token> t = Tokenize(raw, file_, line_);
            if (t.empty())
                continue;
            // The body runs up to the matching "end", found by counting nested repeats. Each run
            // shifts the offset by r times DX/DY, added to the enclosing offset, so nested repeats
            // combine. For example, "repeat 3 0 8" places its body at +0, +8 and +16 mm down.
            if (t[0].text == "repeat") {
                Need(t, 4, "repeat COUNT DX DY");
                int count = Int(t[1]);
                // A count of 0 is allowed: the body is skipped, but it still needs its "end".
                if (count < 0 || count > 100)
                    throw DescError(file_, line_, "a repeat runs at most 100 times");
                double rx = Num(t[2]), ry = Num(t[3]);
                int level = 1;
                size_t end = k + 1;
                for (; end < to; ++end) {
                    auto tt = Tokenize(lines[end].second, file_, lines[end].first);
                    if (!tt.empty() && tt[0].text == "repeat")
                        ++level;
                    if (!tt.empty() && tt[0].text == "end" && --level == 0)
                        break;
                }
                if (end >= to)
                    throw DescError(file_, line_, "\"repeat\" without \"end\"");
                double saveX = offX_, saveY = offY_;
                for (int r = 0; r < count; ++r) {
                    offX_ = saveX + r * rx;
                    offY_ = saveY + r * ry;
                    Block(lines, k + 1, end, r + 1);
                }
                // Restoring the offsets makes the lines after the "end" use the enclosing offset
                // again.
                offX_ = saveX;
                offY_ = saveY;
                // The loop's ++k then continues after the "end" line, so the body is not run once
                // more at the outer level.
                k = end;
                continue;
            }
            if (t[0].text == "end")
                throw DescError(file_, line_, "\"end\" without \"repeat\"");
            // An include inside a repeat takes on the current offset, since X and Y read offX_ and
            // offY_ whatever file is being read.
            if (t[0].text == "include") {
                Need(t, 2, "include \"FILE\"");
                Include(t[1].text);
                continue;
            }
            Command(t, raw);
        }
    }

    // Reads a shared piece of description, named relative to the including file.
    void Include(const std::string& name) {
        // Only a plain name in the same folder is accepted; includes_ counts the current nesting
        // depth and is lowered again after the included text.
        if (name.find("..") != std::string::npos || name.find('/') != std::string::npos)
            throw DescError(file_, line_, "include names a file beside the description");
        if (++includes_ > 8)
            throw DescError(file_, line_, "includes nested too deeply");
        std::string path = JoinPath(DirName(file_), name);
        auto bytes = ReadFileBytes(path);
        if (!bytes)
            throw DescError(file_, line_, "cannot read \"" + name + "\"");
        // The outer file and line are put back afterwards, so errors after the include name the
        // description that contains it.
        std::string saveFile = file_;
        int saveLine = line_;
        file_ = path;
        Lines lines = SplitText(*bytes);
        Block(lines, 0, lines.size(), 0);
        file_ = saveFile;
        line_ = saveLine;
        --includes_;
    }

    // Line numbers start at 1. A trailing newline gives a last, empty line, and an empty text
    // gives one empty line: "a\nb\n" becomes (1,"a"), (2,"b"), (3,""). CR characters stay and are
    // skipped by Tokenize.
    static Lines SplitText(const std::string& text) {
        Lines lines;
        int n = 0;
        size_t pos = 0;
        while (pos <= text.size()) {
            size_t end = text.find('\n', pos);
            if (end == std::string::npos)
                end = text.size();
            ++n;
            lines.emplace_back(n, text.substr(pos, end - pos));
            if (end == text.size())
                break;
            pos = end + 1;
        }
        return lines;
    }

    void Command(const std::vector<Token>& t, const std::string& raw) {
        const std::string& c = t[0].text;
        // Starting a new form finishes the previous one, so its references are resolved against
        // that form alone.
        if (c == "form") {
            Need(t, 2, "form NUMBER");
            if (!forms_.empty())
                Finish();
            FormDesc f;
            f.number = Int(t[1]);
            if (f.number < 1 || f.number > 99)
                throw DescError(file_, line_, "form number must lie between 1 and 99");
            f.file = file_;
            f.line = line_;
            forms_.push_back(std::move(f));
            return;
        }
        if (c == "title" || c == "remark") {
            // The text is taken from the raw line rather than from the tokens, so quotes, '#' and
            // repeated blanks stay as written. '|' is refused because the catalogue line uses it
            // to separate title and remark.
            std::string rest = Trim(raw.substr(raw.find(c) + c.size()));
            if (rest.find('|') != std::string::npos)
                throw DescError(file_, line_, "\"|\" cannot appear in a title or remark");
            (c == "title" ? Form().title : Form().remark) = Cp1252FromUtf8(rest);
            return;
        }
        // The value defaults to 1 when none is given, so a bare "narrow" turns the flag on.
        if (c == "hidden" || c == "narrow" || c == "landscape" || c == "numalign") {
            FormDesc& f = Form();
            if (c == "landscape" && !f.pages.empty())
                throw DescError(file_, line_, "\"landscape\" must come before the first page");
            int v = t.size() > 1 ? Int(t[1]) : 1;
            (c == "hidden"      ? f.hidden
             : c == "narrow"    ? f.narrow
             : c == "landscape" ? f.landscape
                                : f.numalign) = v;
            return;
        }
        if (c == "catalogue") {
            Need(t, 7, "catalogue B C D E F G");
            // The six values go into cat[0..5] in the usage's order B..G; CheckHouseOutline later
            // reads C as cat[1] and D..F as cat[2..4].
            for (int i = 0; i < 6; ++i)
                Form().cat[i] = Int(t[static_cast<size_t>(i) + 1]);
            return;
        }
        if (c == "page") {
            Need(t, 2, "page NUMBER");
            FormDesc& f = Form();
            PageDesc p;
            p.number = Int(t[1]);
            // Pages must come in order 1, 2, 3 ... with at most 20, because the page number
            // doubles as the index into f.pages when references are resolved.
            int expect = static_cast<int>(f.pages.size()) + 1;
            if (p.number != expect)
                throw DescError(file_, line_,
                                "pages must be numbered 1, 2, 3 ... (expected " +
                                    std::to_string(expect) + ")");
            if (p.number > 20)
                throw DescError(file_, line_, "a form has at most 20 pages");
            f.pages.push_back(std::move(p));
            // Value indexes are counted per page, so a new page starts its automatic numbering at
            // 1 again.
            usedIndex_.clear();
            nextIndex_ = 1;
            return;
        }
        if (c == "text") {
            Need(t, 5, "text X Y SIZE \"TEXT\" [bold] [italic] [center|right]");
            DrawOp op;
            op.kind = DrawOp::Text;
            op.pts = {X(Num(t[1])), Y(Num(t[2]))};
            // The size is given in points and stored in layout units by Pt.
            op.size = Pt(Num(t[3]));
            op.text = Text(t[4]);
            for (size_t i = 5; i < t.size(); ++i) {
                if (t[i].text == "bold")
                    op.bold = true;
                else if (t[i].text == "italic")
                    op.italic = true;
                else if (t[i].text == "center")
                    op.align = 1;
                else if (t[i].text == "right")
                    op.align = 2;
                else
                    throw DescError(file_, line_, "unknown text option \"" + t[i].text + "\"");
            }
            Page().ops.push_back(op);
            return;
        }
        if (c == "para") {
            Need(t, 6, "para X Y WIDTH SIZE \"TEXT\"");
            Paragraph(Num(t[1]), Num(t[2]), Num(t[3]), Num(t[4]), Text(t[5]));
            return;
        }
        if (c == "line") {
            Need(t, 5, "line X1 Y1 X2 Y2 [PEN]");
            DrawOp op;
            op.kind = DrawOp::Line;
            op.pts = {X(Num(t[1])), Y(Num(t[2])), X(Num(t[3])), Y(Num(t[4]))};
            op.pen = t.size() > 5 ? Int(t[5]) : 2;
            Page().ops.push_back(op);
            return;
        }
        if (c == "rect") {
            Need(t, 5, "rect X Y W H [pen=N] [fill=GREY]");
            DrawOp op;
            op.kind = DrawOp::Rect;
            // The position goes through X and Y, but width and height only through Mm, since they
            // are lengths and not places.
            op.pts = {X(Num(t[1])), Y(Num(t[2])), Mm(Num(t[3])), Mm(Num(t[4]))};
            op.pen = 2;
            for (size_t i = 5; i < t.size(); ++i) {
                auto [k, v] = Option(t[i]);
                if (k == "pen")
                    op.pen = Int(Token{v});
                else if (k == "fill")
                    op.fill = std::clamp(Int(Token{v}), 0, 255);
                else
                    throw DescError(file_, line_, "unknown rect option \"" + t[i].text + "\"");
            }
            Page().ops.push_back(op);
            return;
        }
        if (c == "poly") {
            // The command plus an even number of values: at least two points, and no single value
            // left over.
            if (t.size() < 5 || (t.size() - 1) % 2 != 0)
                throw DescError(file_, line_, "usage: poly X1 Y1 X2 Y2 ...");
            DrawOp op;
            op.kind = DrawOp::Poly;
            op.pen = 2;
            for (size_t i = 1; i + 1 < t.size(); i += 2) {
                op.pts.push_back(X(Num(t[i])));
                op.pts.push_back(Y(Num(t[i + 1])));
            }
            Page().ops.push_back(op);
            return;
        }
        if (c == "header") {
            Need(t, 2, "header \"TITLE\" [\"SUBTITLE\"]");
            Header(Text(t[1]), t.size() > 2 ? Text(t[2]) : std::string());
            return;
        }
        if (c == "section") {
            Need(t, 3, "section Y \"TEXT\"");
            Section(Num(t[1]), Text(t[2]));
            return;
        }
        if (c == "cell") {
            Need(t, 7, "cell X Y W H \"LABEL\" KIND [options]");
            Cell(Num(t[1]), Num(t[2]), Num(t[3]), Num(t[4]), Text(t[5]), t[6], t, 7);
            return;
        }
        if (c == "field") {
            Need(t, 6, "field KIND X Y W H [options]");
            Box area{X(Num(t[2])), Y(Num(t[3])), Mm(Num(t[4])), Mm(Num(t[5]))};
            AddField(t[1], area, t, 6);
            return;
        }
        if (c == "check") {
            Need(t, 4, "check X Y \"LABEL\" [KIND] [options]");
            size_t opt = 4;
            Token kind{"x"};
            // An optional kind comes before the options and is told apart from them by having no
            // '='; without one the field is a checkbox of kind "x".
            if (t.size() > 4 && t[4].text.find('=') == std::string::npos) {
                kind = t[4];
                opt = 5;
            }
            Check(Num(t[1]), Num(t[2]), Text(t[3]), kind, t, opt);
            return;
        }
        if (c == "law") {
            Need(t, 5, "law X Y \"TEXT\" CONTEXT");
            // The link keeps the converted position and the page number, which LidLine later turns
            // into a place in the help file; a bold 8-point text is drawn at the same spot.
            LawLink l;
            l.x = X(Num(t[1]));
            l.y = Y(Num(t[2]));
            l.text = Text(t[3]);
            l.context = Int(t[4]);
            l.page = Page().number;
            DrawOp op;
            op.kind = DrawOp::Text;
            op.pts = {l.x, l.y};
            op.size = Pt(8);
            op.bold = true;
            op.text = "\xA7 " + l.text;
            Page().ops.push_back(op);
            Page().links.push_back(l);
            return;
        }
        throw DescError(file_, line_, "unknown command \"" + c + "\"");
    }

    // Points to layout units at 300 per inch: 8 pt gives lround(33.3) = 33.
    static int Pt(double pt) { return static_cast<int>(std::lround(pt * 300.0 / 72.0)); }

    // Splits at the first '=', so a value may itself contain '='; quoted tokens and tokens without
    // '=' are refused.
    std::pair<std::string, std::string> Option(const Token& t) const {
        size_t eq = t.text.find('=');
        if (t.quoted || eq == std::string::npos)
            throw DescError(file_, line_, "option NAME=VALUE expected, found \"" + t.text + "\"");
        return {t.text.substr(0, eq), t.text.substr(eq + 1)};
    }

    // "3.12" gives (3, 12). Both parts go through Int, so each must be a whole number within Num's
    // range.
    std::pair<int, int> Pair(const std::string& v) const {
        size_t dot = v.find('.');
        if (dot == std::string::npos)
            throw DescError(file_, line_, "value A.B expected, found \"" + v + "\"");
        return {Int(Token{v.substr(0, dot)}), Int(Token{v.substr(dot + 1)})};
    }

    void Text(int x, int y, double pt, const std::string& s, bool bold = false, int align = 0) {
        DrawOp op;
        op.kind = DrawOp::Text;
        op.pts = {x, y};
        op.size = Pt(pt);
        op.bold = bold;
        op.align = align;
        op.text = s;
        Page().ops.push_back(op);
    }

    void Rect(int x, int y, int w, int h, int pen, int fill = -1) {
        DrawOp op;
        op.kind = DrawOp::Rect;
        op.pts = {x, y, w, h};
        op.pen = pen;
        op.fill = fill;
        Page().ops.push_back(op);
    }

    void Line(int x1, int y1, int x2, int y2, int pen) {
        DrawOp op;
        op.kind = DrawOp::Line;
        op.pts = {x1, y1, x2, y2};
        op.pen = pen;
        Page().ops.push_back(op);
    }

    // The page head every form shares: state (or set) at the left, the form
    // title in the middle, the page count at the right, a heavy rule below.
    void Header(const std::string& title, const std::string& subtitle) {
        // Portrait example: l = 134 + 24 = 158, r = 134 + 2224 - 24 = 2334, top = 54 + 24 = 78.
        // The placeholders in braces stay in the drawing steps and are filled in per state and
        // page by PageMetafile.
        PageFrame fr = Frame();
        int l = fr.orgX + Mm(2), r = fr.orgX + fr.extX - Mm(2), top = fr.orgY + Mm(2);
        Text(l, top, 7, "{LAND}", true);
        Text(l, top + Mm(3.5), 6, "Eingangsstempel der Beh\xF6rde");
        Rect(l, top + Mm(6.5), Mm(38), Mm(13), 1);
        Text((l + r) / 2, top + Mm(1), 14, title, true, 1);
        if (!subtitle.empty())
            Text((l + r) / 2, top + Mm(8), 8, subtitle, false, 1);
        Text(r, top, 7, "Seite {SEITE} von {SEITEN}", false, 2);
        Text(r, top + Mm(3.5), 6, "Aktenzeichen", false, 2);
        Rect(r - Mm(45), top + Mm(6.5), Mm(45), Mm(8), 1);
        Line(l, top + Mm(21), r, top + Mm(21), 6);
    }

    // A band across the whole printable width, 5 mm high, filled with grey 225. The label sits 1.5
    // mm in, and only the y position is shifted by the repeat offset.
    void Section(double y, const std::string& text) {
        PageFrame fr = Frame();
        int l = fr.orgX + Mm(2), r = fr.orgX + fr.extX - Mm(2);
        Rect(l, Y(y), r - l, Mm(5), 2, 225);
        Text(l + Mm(1.5), Y(y) + Mm(0.9), 8.5, text, true);
    }

    // A paragraph of running text, broken at blanks by an estimate of the
    // average character width of the face.
    void Paragraph(double x, double y, double width, double pt, const std::string& text) {
        // Estimates a character as half the point size wide (0.3528 mm per point), with at least
        // 10 characters per line. At 8 pt in 100 mm: 100 / 1.4112 = 70 characters per line, and
        // lines are 8 * 0.3528 * 1.3 = 3.67 mm apart.
        size_t perLine = std::max<size_t>(10, static_cast<size_t>(width / (pt * 0.3528 * 0.5)));
        double lineMm = pt * 0.3528 * 1.3;
        std::vector<std::string> out;
        std::string cur;
        size_t p = 0;
        while (p < text.size()) {
            size_t sp = text.find(' ', p);
            std::string word = text.substr(p, sp == std::string::npos ? std::string::npos : sp - p);
            p = sp == std::string::npos ? text.size() : sp + 1;
            if (word.empty())
                continue;
            // A word longer than a whole line is not split; it gets a line of its own and may run
            // past the width.
            if (!cur.empty() && cur.size() + 1 + word.size() > perLine) {
                out.push_back(cur);
                cur.clear();
            }
            cur += (cur.empty() ? "" : " ") + word;
        }
        if (!cur.empty())
            out.push_back(cur);
        for (size_t i = 0; i < out.size(); ++i)
            Text(X(x), Y(y + static_cast<double>(i) * lineMm), pt, out[i]);
    }

    void Cell(double x, double y, double w, double h, const std::string& label, const Token& kind,
              const std::vector<Token>& t, size_t opt) {
        // The frame is always drawn. The field sits 0.4 mm inside it, or 2.8 mm below the top when
        // a 6-point label takes the top of the cell.
        Rect(X(x), Y(y), Mm(w), Mm(h), 2);
        if (!label.empty())
            Text(X(x + 0.8), Y(y + 0.5), 6, label);
        // Kind "-" makes a plain labelled box without a field; options given with it are an error
        // rather than being ignored.
        if (kind.text == "-") {
            if (t.size() > opt)
                throw DescError(file_, line_, "a cell without field takes no options");
            return;
        }
        double top = label.empty() ? 0.4 : 2.8;
        Box area{X(x + 0.4), Y(y + top), Mm(w - 0.8), Mm(h - top - 0.4)};
        AddField(kind, area, t, opt);
    }

    void Check(double x, double y, const std::string& label, const Token& kind,
               const std::vector<Token>& t, size_t opt) {
        bool narrow = Form().narrow != 0;
        int side = CheckSide(narrow);
        // Kind "y" gets no drawn square. A kind longer than one letter draws none either, but
        // AddField then refuses it.
        if (kind.text.size() == 1 && kind.text[0] != 'y')
            Rect(X(x), Y(y), side, side, 3);
        if (!label.empty())
            Text(X(x) + side + Mm(2), Y(y) + side / 2 - Pt(8) / 2, 8, label);
        AddField(kind, Box{X(x), Y(y), side, side}, t, opt);
    }

    void AddField(const Token& kindTok, const Box& area, const std::vector<Token>& t, size_t opt) {
        // Checked before anything else, so a mistyped kind is reported before any option is looked
        // at.
        if (kindTok.text.size() != 1 || std::strchr(kKindLetters, kindTok.text[0]) == nullptr)
            throw DescError(file_, line_, "unknown kind letter \"" + kindTok.text + "\"");
        FieldDesc f;
        f.kind = kindTok.text[0];
        f.area = area;
        f.file = file_;
        f.line = line_;
        for (size_t i = opt; i < t.size(); ++i) {
            auto [k, v] = Option(t[i]);
            if (k == "stamm")
                f.stamm = Int(Token{v});
            else if (k == "group")
                std::tie(f.group, f.groupPos) = Pair(v);
            else if (k == "ref") {
                // "P.I" names a value index, "P.NAME" the field with that id.
                size_t dot = v.find('.');
                std::string what = dot == std::string::npos ? std::string() : v.substr(dot + 1);
                if (!what.empty() && !std::isdigit(static_cast<unsigned char>(what[0]))) {
                    f.refPage = Int(Token{v.substr(0, dot)});
                    f.refName = what;
                    f.refIndex = 1; // resolved when the form is complete
                } else {
                    std::tie(f.refPage, f.refIndex) = Pair(v);
                }
            } else if (k == "comp")
                f.comp = Int(Token{v});
            else if (k == "index")
                f.index = Int(Token{v});
            else if (k == "id")
                f.id = v;
            else
                throw DescError(file_, line_, "unknown field option \"" + k + "\"");
        }
        // The range checks keep each value within the fixed digits that PosLine writes for it, and
        // 0 passes as the value for "not set".
        if (f.stamm < 0 || f.stamm > 600)
            throw DescError(file_, line_, "master-data number must lie between 1 and 600");
        if (f.group < 0 || f.group > 99 || f.groupPos < 0 || f.groupPos > 99)
            throw DescError(file_, line_, "address group and position must lie between 0 and 99");
        // A reference needs both a page and an index, or neither of them.
        if (f.refPage < 0 || f.refPage > 99 || f.refIndex < 0 || f.refIndex > 9999 ||
            (f.refPage == 0) != (f.refIndex == 0))
            throw DescError(file_, line_,
                            "a reference needs a page 1..99 and a value index 1..9999");
        if (f.comp < 0 || f.comp > 10)
            throw DescError(file_, line_, "address component must lie between 1 and 10");
        // Fit sets the field's position, width and height from its box and throws if the field
        // cannot fit.
        Fit(f);
        PageDesc& page = Page();
        // An automatic index is the lowest free number from nextIndex_ upward, skipping indexes
        // already given explicitly. After an explicit index=2, two automatic fields get 1 and 3;
        // an explicit index that an automatic field has already taken is reported as a duplicate.
        if (f.index == 0) {
            while (usedIndex_.count(nextIndex_))
                ++nextIndex_;
            f.index = nextIndex_++;
        }
        if (f.index < 1 || f.index > 995)
            throw DescError(file_, line_, "value index must lie between 1 and 995");
        if (!usedIndex_.insert(f.index).second)
            throw DescError(file_, line_,
                            "duplicate value index " + std::to_string(f.index) + " on page " +
                                std::to_string(page.number));
        page.fields.push_back(f);
    }

    // Places the field inside its box, the same way on screen and on paper.
    void Fit(FieldDesc& f) {
        const Box& a = f.area;
        bool narrow = Form().narrow != 0;
        if (IsCheck(f.kind)) {
            f.x = a.x + 6;
            f.y = a.y + 2;
            f.breite = 20;
            f.hoehe = 14;
        } else {
            bool num = IsNumber(f.kind);
            f.x = a.x + (num ? 26 : f.kind == 's' ? 11 : 6);
            f.y = a.y + 2;
            // Height lines from the box height less 4 units: a box 60 units high gives 56 / 3.5625
            // = 15 lines, which numbers and dates then lower to 14.
            f.hoehe = std::max(1, static_cast<int>((a.h - 4) / 3.5625));
            if (num || IsDate(f.kind))
                f.hoehe = std::min(f.hoehe, 14);
            // Starts at the widest width the position line can hold (999 + 10) and counts down
            // until both rectangles fit the box. At 10, the narrowest width written, the loop
            // stops even if the field still does not fit.
            f.breite = 1009;
            while (f.breite > 10 && !a.Contains(Union(ScreenRect(f, narrow), PaperRect(f))))
                --f.breite;
        }
        // Checked again after the loop, because the search can end at width 10 without the field
        // fitting.
        Box occupied = Union(ScreenRect(f, narrow), PaperRect(f));
        if (!a.Contains(occupied))
            throw DescError(file_, line_,
                            "the field does not fit into its box (" + std::to_string(a.w) + " x " +
                                std::to_string(a.h) + " units)");
        PageFrame fr = Frame();
        Box page{fr.orgX, fr.orgY, fr.extX, fr.extY};
        if (!page.Contains(occupied))
            throw DescError(file_, line_, "field outside the page");
        // x and y are written as four digits each in the position line, so they must stay between
        // 0 and 9999.
        if (f.x > 9999 || f.y > 9999 || f.x < 0 || f.y < 0)
            throw DescError(file_, line_, "field outside the page");
    }

    // References may point to fields further down the form, so they can only be checked once the
    // whole form is read; this runs for one form at a time.
    void Finish() {
        if (forms_.empty())
            return;
        FormDesc& f = forms_.back();
        if (f.pages.empty())
            throw DescError(f.file, f.line, "form " + std::to_string(f.number) + " has no page");
        for (PageDesc& p : f.pages)
            for (FieldDesc& d : p.fields) {
                if (d.refPage <= 0)
                    continue;
                // Pages are numbered from 1 without gaps, so page n is f.pages[n - 1].
                if (d.refPage > static_cast<int>(f.pages.size()))
                    throw DescError(d.file, d.line, "reference to a page the form does not have");
                const PageDesc& rp = f.pages[static_cast<size_t>(d.refPage - 1)];
                if (!d.refName.empty()) {
                    auto it = std::find_if(rp.fields.begin(), rp.fields.end(),
                                           [&](const FieldDesc& o) { return o.id == d.refName; });
                    if (it == rp.fields.end())
                        throw DescError(d.file, d.line,
                                        "no field with id \"" + d.refName + "\" on that page");
                    // For an id, the first field on that page with that id is taken.
                    d.refIndex = it->index;
                }
                // Numeric references and resolved ids alike must name an index that a field on
                // that page uses.
                bool found = std::any_of(rp.fields.begin(), rp.fields.end(),
                                         [&](const FieldDesc& o) { return o.index == d.refIndex; });
                if (!found)
                    throw DescError(d.file, d.line, "reference to a value index no field uses");
            }
    }

    std::string file_;
    int line_ = 0;
    // Current include nesting depth, limited to 8.
    int includes_ = 0;
    // Millimetre offset of all enclosing repeat runs, added by X and Y.
    double offX_ = 0, offY_ = 0;
    std::vector<FormDesc> forms_;
    // Value indexes taken on the current page, so explicit and automatic indexes stay unique per
    // page.
    std::set<int> usedIndex_;
    int nextIndex_ = 1;
};

// "{SEITE}" is replaced after "{SEITEN}" could be touched, but "{SEITE}" never occurs inside
// "{SEITEN}" because of the closing brace, so the order does not matter.
std::string Substitute(std::string s, const std::string& land, const std::string& code, int page,
                       int pages) {
    ReplaceAll(s, "{LAND}", land);
    ReplaceAll(s, "{CODE}", code);
    ReplaceAll(s, "{SEITE}", std::to_string(page));
    ReplaceAll(s, "{SEITEN}", std::to_string(pages));
    return s;
}

// Blank-separated words with no quoting; used for set.txt, where state codes and keywords carry no
// blanks.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> w;
    size_t p = 0;
    while (p < line.size()) {
        size_t a = line.find_first_not_of(" \t\r", p);
        if (a == std::string::npos)
            break;
        size_t b = line.find_first_of(" \t\r", a);
        if (b == std::string::npos)
            b = line.size();
        w.push_back(line.substr(a, b - a));
        p = b;
    }
    return w;
}

void WriteOrThrow(const std::string& path, const std::string& bytes) {
    // An unchanged file is left alone: rebuilds stay quick and keep the
    // files' times.
    if (auto old = ReadFileBytes(path); old && *old == bytes)
        return;
    std::string err;
    // The folder is created first. The atomic write leaves either the old or the new file in
    // place, never a partial one, and a failure gives the path plus the reason when there is one.
    if (!MakeDirs(DirName(path)) || !WriteFileAtomic(path, bytes, &err))
        throw std::runtime_error("cannot write " + path + (err.empty() ? "" : ": " + err));
}

// Whether a file name is one of the kinds the builder writes into a version folder.
bool BuilderFileName(const std::string& name) {
    // Compared after upper-casing, so "FRAGExyz.pos" and "konvtab.fld", which Writer writes in
    // lower case, are still recognized. The fixed length of 12 matches names with a
    // three-character set code.
    auto upper = Cp1252Upper(name);
    auto digits = [&](size_t from, size_t n) {
        for (size_t i = from; i < from + n; ++i)
            if (i >= upper.size() || !std::isdigit(static_cast<unsigned char>(upper[i])))
                return false;
        return true;
    };
    if (upper.size() == 12 && upper[0] == 'F' && digits(1, 4) && upper.ends_with(".ORV"))
        return true;
    if (upper.size() == 12 && upper.starts_with("FKORR") && upper.ends_with(".SEQ"))
        return true;
    if (upper.size() == 12 && upper.starts_with("FRAGE") && upper.ends_with(".POS"))
        return true;
    return upper == "KONVTAB.FLD";
}

// Deletes builder files in the folder that this run did not write. Errors are swallowed through
// ec, so a missing folder or an undeletable file does not stop the build. The paths are compared
// as strings, so they must be formed by JoinPath in the same way as when they were written.
void RemoveStale(const std::string& folder, const std::set<std::string>& written) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        std::string path = JoinPath(folder, e.path().filename().string());
        if (e.is_regular_file() && BuilderFileName(e.path().filename().string()) &&
            !written.count(path))
            fs::remove(e.path(), ec);
    }
}

} // namespace

std::vector<FormDesc> ParseForms(const std::string& text, const std::string& fileName) {
    // Forms come back in the order the description lists them; duplicate numbers are checked by
    // ReadSetFolder, not here.
    return Parser(fileName).Run(text);
}

SetDesc ReadSetFolder(const std::string& folder, const std::string& code) {
    SetDesc set;
    set.code = code;
    std::string setFile = JoinPath(folder, "set.txt");
    // set.txt is optional; without it the set has no title and no help states, and placeableAll
    // keeps SetDesc's default.
    if (auto bytes = ReadFileBytes(setFile)) {
        int lineNo = 0;
        size_t pos = 0;
        const std::string& text = *bytes;
        while (pos < text.size()) {
            size_t end = text.find('\n', pos);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(pos, end - pos);
            pos = end + 1;
            ++lineNo;
            std::string t = Trim(line);
            if (t.empty() || t[0] == '#')
                continue;
            std::vector<std::string> w = Words(t);
            if (w[0] == "title") {
                // The title is the rest of the trimmed line after the five letters of "title",
                // kept with its blanks.
                set.title = Cp1252FromUtf8(Trim(t.substr(5)));
            } else if (w[0] == "placeable" || w[0] == "offset") {
                // "placeable" and "offset" alone set the default for every state; followed by
                // state codes, they set those states only. A later line overrides an earlier one.
                bool placeable = w[0] == "placeable";
                if (w.size() == 1)
                    set.placeableAll = placeable;
                for (size_t i = 1; i < w.size(); ++i) {
                    if (!IsStateCode(w[i]))
                        throw DescError(setFile, lineNo, "unknown state code \"" + w[i] + "\"");
                    set.placeable[w[i]] = placeable;
                }
            } else if (w[0] == "help") {
                for (size_t i = 1; i < w.size(); ++i) {
                    if (!IsStateCode(w[i]))
                        throw DescError(setFile, lineNo, "unknown state code \"" + w[i] + "\"");
                    set.helpStates.push_back(w[i]);
                }
            } else {
                throw DescError(setFile, lineNo, "unknown setting \"" + w[0] + "\"");
            }
        }
    }
    std::vector<std::string> files;
    std::error_code ec;
    // A missing folder yields no files instead of an error. The paths are sorted so that the forms
    // come in the same order on every run.
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file() && e.path().extension() == ".form")
            files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    std::set<int> numbers;
    for (const std::string& f : files) {
        auto bytes = ReadFileBytes(f);
        if (!bytes)
            throw std::runtime_error("cannot read " + f);
        for (FormDesc& d : ParseForms(*bytes, f)) {
            // Form numbers must be unique across all the set's files, since they name the page
            // images and catalogue entries.
            if (!numbers.insert(d.number).second)
                throw DescError(f, d.line,
                                "form " + std::to_string(d.number) +
                                    " is described twice in the set");
            set.forms.push_back(std::move(d));
        }
    }
    return set;
}

std::string PosLine(int form, int page, int fieldNo, const FieldDesc& f) {
    char buf[96];
    // A fixed-width record. Form 1, page 2, field 3 at (252, 300), 14 lines high, kind 'a', breite
    // 100, no master data, index 5 gives "01020003025203000014a0900000005"; the width is stored
    // less 10.
    int n = std::snprintf(buf, sizeof buf, "%02d%02d%04d%04d%04d%04d%c%03d%03d%04d", form, page,
                          fieldNo, f.x, f.y, f.hoehe, f.kind, f.breite - 10, f.stamm, f.index);
    std::string s(buf, static_cast<size_t>(n));
    // The optional columns are written only as far as they are needed.
    bool ref = f.refPage > 0, comp = f.comp > 0, group = f.group > 0 || f.groupPos > 0;
    // Each optional column needs the ones before it, so the group is written whenever a reference
    // or component follows, even if the group is 0.
    if (group || ref || comp) {
        std::snprintf(buf, sizeof buf, "%02d%02d", f.group, f.groupPos);
        s += buf;
    }
    if (ref || comp) {
        std::snprintf(buf, sizeof buf, "%02d%04d", f.refPage, f.refIndex);
        s += buf;
    }
    if (comp) {
        std::snprintf(buf, sizeof buf, "%02d", f.comp);
        s += buf;
    }
    return s + "\r\n";
}

std::string CatalogueLine(const FormDesc& f, const std::string& title) {
    char buf[128];
    // Eleven numbers, each followed by a blank, then the title and remark between '|' separators,
    // ending in CRLF.
    std::snprintf(buf, sizeof buf, "%d %d %d %d %d %d %d %d %d %d %d ", f.number, f.hidden,
                  f.narrow, f.landscape, f.numalign, f.cat[0], f.cat[1], f.cat[2], f.cat[3],
                  f.cat[4], f.cat[5]);
    return std::string(buf) + "|" + title + "|" + f.remark + "\r\n";
}

std::string PageMetafile(const FormDesc& form, const PageDesc& page, const std::string& land,
                         const std::string& code) {
    WmfWriter w;
    PageFrame fr = FrameFor(form.landscape != 0);
    // The metafile's window is the same frame the parser placed everything in, so drawing steps
    // are written in layout units unchanged.
    w.SetWindowOrg(fr.orgX, fr.orgY);
    w.SetWindowExt(fr.extX, fr.extY);
    w.SetBkModeTransparent();
    w.SetTextColor({0, 0, 0});
    // The form the user fills in has the pages up to the last one with
    // fields; the explanation pages after them are printed only on request
    // and name themselves instead of counting on.
    int pages = 0;
    for (const PageDesc& p : form.pages)
        if (!p.fields.empty())
            pages = std::max(pages, p.number);
    // If pages 1 and 2 have fields and page 3 has none, pages is 2 and page 3 is an explanation
    // page. If no page has fields, all pages count and none is an explanation.
    const bool explanation = page.number > pages && pages > 0;
    if (pages == 0)
        pages = static_cast<int>(form.pages.size());
    // -1 is no alignment, so the first text always sets one; after that the alignment is only
    // written when it changes.
    int curAlign = -1;
    for (const DrawOp& op : page.ops) {
        switch (op.kind) {
        case DrawOp::Text: {
            if (op.align != curAlign) {
                w.SetTextAlign(op.align == 1   ? WmfWriter::kAlignCenter
                               : op.align == 2 ? WmfWriter::kAlignRight
                                               : WmfWriter::kAlignLeft);
                curAlign = op.align;
            }
            // One font per text step, deleted after use, so the metafile's object table does not
            // grow. The negative height asks for that character height rather than cell height, as
            // GDI does.
            int font = w.CreateFont(-op.size, op.bold ? 700 : 400, op.italic, "Arial");
            w.Select(font);
            std::string text = op.text;
            if (explanation)
                ReplaceAll(text, "Seite {SEITE} von {SEITEN}", "Erl\xE4uterungen");
            text = Substitute(text, land, code, page.number, pages);
            std::string title = form.title;
            // "%s" slots in the title are dropped, together with a blank before them, before the
            // title fills "{TITEL}".
            ReplaceAll(title, " %s", "");
            ReplaceAll(title, "%s", "");
            ReplaceAll(text, "{TITEL}", Substitute(title, land, code, 0, 0));
            w.TextOut(op.pts[0], op.pts[1], text);
            w.Delete(font);
            break;
        }
        case DrawOp::Line:
        case DrawOp::Poly: {
            int pen = w.CreatePen(WmfWriter::kPenSolid, op.pen, {0, 0, 0});
            w.Select(pen);
            if (op.kind == DrawOp::Line) {
                w.MoveTo(op.pts[0], op.pts[1]);
                w.LineTo(op.pts[2], op.pts[3]);
            } else {
                std::vector<Point16> pts;
                // Metafile points are 16-bit; the page windows lie well within that range.
                for (size_t i = 0; i + 1 < op.pts.size(); i += 2)
                    pts.push_back(
                        {static_cast<int16_t>(op.pts[i]), static_cast<int16_t>(op.pts[i + 1])});
                w.Polyline(pts);
            }
            w.Delete(pen);
            break;
        }
        case DrawOp::Rect: {
            // Pen 0 draws no outline and a negative fill no fill; the fill byte is used for red,
            // green and blue, giving a grey.
            int pen = op.pen > 0 ? w.CreatePen(WmfWriter::kPenSolid, op.pen, {0, 0, 0})
                                 : w.CreatePen(WmfWriter::kPenNull, 0, {0, 0, 0});
            uint8_t g = static_cast<uint8_t>(std::max(0, op.fill));
            int brush = op.fill >= 0 ? w.CreateBrush(WmfWriter::kBrushSolid, {g, g, g})
                                     : w.CreateBrush(WmfWriter::kBrushNull, {0, 0, 0});
            w.Select(pen);
            w.Select(brush);
            w.Rectangle(op.pts[0], op.pts[1], op.pts[0] + op.pts[2], op.pts[1] + op.pts[3]);
            w.Delete(brush);
            w.Delete(pen);
            break;
        }
        }
    }
    return w.Finish();
}

namespace {

// Collects the files of one build run and counts what was written. The same paths must go through
// Write for RemoveStale to keep them.
struct Writer {
    std::string outDir;
    std::string helpDir;
    BuildReport report;
    // Every file written in this run, so that files of forms that are no
    // longer described can be taken away afterwards.
    std::set<std::string> written;

    // Recorded before writing, so a file left alone because it is unchanged still counts as
    // written and is not removed.
    void Write(const std::string& path, const std::string& bytes) {
        written.insert(path);
        WriteOrThrow(path, bytes);
    }

    // One catalogue, field-position file and the page images of a set.
    void WriteSet(const std::string& versionDir, const SetDesc& set, const std::string& setName,
                  const std::string& land, bool placeable, const std::string& titleLine) {
        // The catalogue may start with a title line; the position file always starts with a "#"
        // line naming the set and state.
        std::string cat = titleLine.empty() ? std::string() : titleLine + "\r\n";
        std::string pos = "# " + setName + " " + land + "\r\n";
        for (const FormDesc& f : set.forms) {
            cat += CatalogueLine(f, Substitute(f.title, land, setName, 0, 0));
            for (const PageDesc& p : f.pages) {
                int no = 0;
                // Field numbers in the position file count from 1 on each page, in the order the
                // fields were described.
                for (const FieldDesc& d : p.fields)
                    pos += PosLine(f.number, p.number, ++no, d);
                report.fields += no;
                std::string wmf = PageMetafile(f, p, land, setName);
                PageFrame fr = FrameFor(f.landscape != 0);
                // The same metafile is wrapped one of two ways: with a placeable header spanning
                // the page window at 300 units per inch, or by MakeOffset.
                std::string bytes = placeable
                                        ? MakePlaceable(wmf, fr.orgX, fr.orgY, fr.orgX + fr.extX,
                                                        fr.orgY + fr.extY, 300)
                                        : MakeOffset(wmf);
                char name[32];
                // Form and page as two digits each, then the set name, e.g. form 3 page 1 of set
                // "A05" gives "F0301A05.ORV".
                std::snprintf(name, sizeof name, "F%02d%02d%s.ORV", f.number, p.number,
                              setName.c_str());
                Write(JoinPath(versionDir, name), bytes);
                ++report.pages;
            }
            ++report.forms;
        }
        Write(JoinPath(versionDir, "FKORR" + setName + ".SEQ"), cat);
        Write(JoinPath(versionDir, "FRAGE" + setName + ".pos"), pos);
        ++report.sets;
    }

    static std::string LidLine(int n, const LawLink& l, const FormDesc& f) {
        // Link points in thousandths of the page window's width: the page
        // window puts layout unit 140 (30 in landscape) at the page origin,
        // 30/600 of the width in, and draws 2280 units per window width; the
        // origin lies about 1.5134 x 25/600 x 3/4 of the width down. The
        // point is set a little below the text's top, into the line.
        bool ls = f.landscape != 0;
        // Portrait example: a link at (1280, 658) gives x = 1140 / 2.28 + 50 = 550 and y = 604 /
        // 2.28 + 53.3 = 318.
        double x = (l.x - 140 + (ls ? 110 : 0)) / 2.28 + 50;
        double y = (l.y - 58 + (ls ? -113 : 4)) / 2.28 + 47.3 + 6;
        char buf[128];
        // The text column is 19 characters wide, so longer link texts are cut off.
        std::string text = l.text.substr(0, 19);
        std::snprintf(buf, sizeof buf, "L%04d   %-19s         %-10d%-4d%-3d%-5ld%-5ld%d\r\n", n,
                      text.c_str(), l.context, f.number, l.page, std::lround(x), std::lround(y),
                      1000);
        return buf;
    }

    void WriteHelp(const SetDesc& set, const std::string& srcDir) {
        // Each help state gets the same link list, numbered from 1 across all forms and pages,
        // plus a copy of its law text from HILFE in the source folder; a missing text stops the
        // build.
        for (const std::string& st : set.helpStates) {
            std::string lid;
            int n = 0;
            for (const FormDesc& f : set.forms)
                for (const PageDesc& p : f.pages)
                    for (const LawLink& l : p.links)
                        lid += LidLine(++n, l, f);
            Write(JoinPath(helpDir, st + ".LID"), lid);
            std::string html = JoinPath(JoinPath(srcDir, "HILFE"), st + ".html");
            if (auto bytes = ReadFileBytes(html))
                Write(JoinPath(helpDir, st + ".html"), *bytes);
            else
                throw std::runtime_error("law text " + html + " is missing");
        }
    }
};

// Field places that moved between an older description and the current one,
// matched by the fields' ids.
std::string ConversionEntries(const SetDesc& older, const SetDesc& current,
                              const std::string& setName) {
    std::string out;
    for (const FormDesc& of : older.forms) {
        // Forms that the current description no longer has produce no entries.
        auto cf = std::find_if(current.forms.begin(), current.forms.end(),
                               [&](const FormDesc& f) { return f.number == of.number; });
        if (cf == current.forms.end())
            continue;
        // Places of the older form: a moved value must not land on one of
        // them, or the repeated mapping would carry it on or overwrite
        // another field's value.
        std::set<std::pair<int, int>> oldPlaces;
        for (const PageDesc& op : of.pages)
            for (const FieldDesc& od : op.fields)
                oldPlaces.insert({op.number, od.index});
        for (const PageDesc& op : of.pages)
            for (const FieldDesc& od : op.fields) {
                if (od.id.empty())
                    continue;
                const PageDesc* np = nullptr;
                const FieldDesc* nd = nullptr;
                // If several current fields share the id, the last one found wins.
                for (const PageDesc& cp : cf->pages)
                    for (const FieldDesc& cd : cp.fields)
                        if (cd.id == od.id) {
                            np = &cp;
                            nd = &cd;
                        }
                if (!nd)
                    throw DescError(od.file, od.line,
                                    "field id \"" + od.id + "\" is not in the current form");
                // A field that keeps its page and index needs no entry.
                if (np->number == op.number && nd->index == od.index)
                    continue;
                if (oldPlaces.count({np->number, nd->index}))
                    throw DescError(od.file, od.line,
                                    "field \"" + od.id +
                                        "\" moves onto a place the older form still uses");
                char buf[32];
                // Set name padded to three characters, then 00, the form, the old page and index,
                // the new page and index. For example, form 3 moving a field from page 1 index 12
                // to page 2 index 40 writes "...0003010012020040".
                std::snprintf(buf, sizeof buf, "%-3s%02d%02d%02d%04d%02d%04d\r\n", setName.c_str(),
                              0, of.number, op.number, od.index, np->number, nd->index);
                out += buf;
            }
    }
    return out;
}

void CheckHouseOutline(const SetDesc& set) {
    // The outline is read from form 1 upwards until the first form whose
    // byte C is not positive, and its node tables take digits 0..9.
    int expect = 1;
    for (const FormDesc& f : set.forms) {
        // The forms must come sorted and gap-free from 1, which ReadSetFolder only gives when the
        // file and description order already follow the numbers.
        if (f.number != expect)
            throw DescError(f.file, f.line,
                            "house-file forms must be numbered 1, 2, 3 ... without gaps");
        ++expect;
        // cat[1] is byte C and cat[2..4] are bytes D to F, in the order of the "catalogue"
        // command.
        if (f.cat[1] < 1 || f.cat[1] > 127)
            throw DescError(f.file, f.line,
                            "house-file forms need catalogue byte C between 1 and 127");
        for (int i = 2; i <= 4; ++i)
            if (f.cat[i] < 0 || f.cat[i] > 9)
                throw DescError(f.file, f.line,
                                "house-file outline bytes D, E, F must be digits 0..9");
    }
}

} // namespace

BuildReport Build(const std::string& srcDir, const std::string& outDir,
                  const std::string& helpDir) {
    // The written set starts empty; every path goes through Write so that the cleanup at the end
    // can tell current files from stale ones.
    Writer w{outDir, helpDir, {}, {}};
    const std::string current = JoinPath(outDir, kFormSetVersion);
    std::vector<std::string> versionFolders = {current};
    std::vector<std::string> setCodes;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(srcDir, ec))
        if (e.is_directory())
            setCodes.push_back(e.path().filename().string());
    // Only the source folder's own listing error stops the build; reading each set folder reports
    // its own errors.
    if (ec)
        throw std::runtime_error("cannot read " + srcDir + ": " + ec.message());
    // Sorted, the version folders such as "9.70" come before "A.." and "LAND", which is why they
    // are handled in a second loop once LAND has been read.
    std::sort(setCodes.begin(), setCodes.end());

    SetDesc land;
    bool haveLand = false;
    for (const std::string& code : setCodes) {
        if (code == "LAND") {
            // One state template is written into the current version for each state code, each
            // with its own name and code in the placeholders; a per-state placeable setting takes
            // precedence over the set's default.
            land = ReadSetFolder(JoinPath(srcDir, code), code);
            haveLand = true;
            for (const auto& st : StateTable()) {
                if (!IsStateCode(st.code))
                    continue;
                auto it = land.placeable.find(st.code);
                bool placeable = it != land.placeable.end() ? it->second : land.placeableAll;
                w.WriteSet(current, land, st.code, st.name, placeable,
                           Substitute(land.title, st.name, st.code, 0, 0));
            }
            w.WriteHelp(land, srcDir);
        } else if (code.size() == 3 && code[0] == 'A' &&
                   std::isdigit(static_cast<unsigned char>(code[1])) &&
                   std::isdigit(static_cast<unsigned char>(code[2]))) {
            SetDesc set = ReadSetFolder(JoinPath(srcDir, code), code);
            if (code == "A08")
                CheckHouseOutline(set);
            // Without a title in set.txt the set falls back to StateName of its code; if that is
            // empty too, the build stops.
            std::string title = set.title.empty() ? StateName(code) : set.title;
            if (title.empty())
                throw std::runtime_error(JoinPath(srcDir, code) +
                                         ": the set needs a title in set.txt");
            w.WriteSet(current, set, code, title, set.placeableAll, title);
        }
    }

    // Older form-set versions: folders named like "9.70" hold the forms that
    // differed; the rest of the state template is taken as it is now.
    std::string konv;
    for (const std::string& code : setCodes) {
        // A version folder is taken only if the LAND template exists, because the older version is
        // built on top of it.
        if (code.size() != 4 || code[1] != '.' || !haveLand)
            continue;
        versionFolders.push_back(JoinPath(outDir, code));
        SetDesc changed = ReadSetFolder(JoinPath(JoinPath(srcDir, code), "LAND"), "LAND");
        // The older template is today's LAND with the forms of the version folder put in by
        // number, replacing or adding.
        SetDesc older = land;
        for (FormDesc& f : changed.forms) {
            auto it = std::find_if(older.forms.begin(), older.forms.end(),
                                   [&](const FormDesc& o) { return o.number == f.number; });
            if (it == older.forms.end())
                older.forms.push_back(f);
            else
                *it = f;
        }
        // Added forms were appended, so the forms are sorted by number again to keep catalogue and
        // file order.
        std::sort(older.forms.begin(), older.forms.end(),
                  [](const FormDesc& a, const FormDesc& b) { return a.number < b.number; });
        for (const auto& st : StateTable()) {
            if (!IsStateCode(st.code))
                continue;
            auto it = land.placeable.find(st.code);
            bool placeable = it != land.placeable.end() ? it->second : land.placeableAll;
            w.WriteSet(JoinPath(outDir, code), older, st.code, st.name, placeable,
                       Substitute(land.title, st.name, st.code, 0, 0));
            // Only the forms of the version folder are compared with today's LAND; unchanged forms
            // have no moved fields.
            konv += ConversionEntries(changed, land, st.code);
        }
    }
    // Written even when empty, so the conversion table always exists in the current version
    // folder.
    w.Write(JoinPath(current, "konvtab.fld"), konv);
    // The cleanup runs only after all writes, so files written for one set are never taken for
    // stale files of another.
    for (const std::string& folder : versionFolders)
        RemoveStale(folder, w.written);
    return w.report;
}

} // namespace plavoro::formset
