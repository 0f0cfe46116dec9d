/*
 * Unit tests for the formula evaluator, its tokenizer and its reference resolution, each built on
 * a SimpleFormulaContext that the test fills with fields, master-data entries, variables,
 * constants and links. Most tests go through Eval, which wraps EvaluateFieldFormula with a field
 * giving the formula's own page, field, master-data number, kind and picture. Eval returns both
 * the text written and the success flag. The expectations fix operator precedence, how zero and
 * text results are shown, how references are inlined into the formula text, and which error
 * markers cycles produce. They also check that deep, wide or fanning-out formulas stay within time
 * and size bounds, including from several threads at once.
 */
#include "formula/evaluator.h"
#include "formula/formulacontext.h"
#include "formula/numbersettings.h"
#include "formula/reference.h"
#include "formula/tokenizer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace plavoro {
namespace {

// Holds the text left in the output buffer and the int returned by EvaluateFieldFormula, which the
// tests compare with 0 and 1.
struct Result {
    std::string text;
    int ok;
};

// By default the formula sits in a text field (kind 0) at page 1, field 1, with no master-data
// number, so F1[1] in a formula names the formula's own field.
Result Eval(const std::string& formula, const FormulaContext& ctx, int kind = 0,
            const NumberSettings& s = NumberSettings(), const std::string& picture = "",
            int page = 1, int field = 1, int stammNr = 0) {
    FormulaField self;
    self.page = page;
    self.field = field;
    self.stammNr = stammNr;
    self.kind = kind;
    self.picture = picture;
    // Prefilled so a test can tell whether the evaluator wrote the buffer at all; an empty formula
    // leaves it "untouched".
    std::string out = "untouched";
    int ok = EvaluateFieldFormula(formula, ctx, self, s, out);
    return {out, ok};
}

TEST(Evaluator, EmptyFormulaLeavesTheBufferAlone) {
    SimpleFormulaContext ctx;
    EXPECT_EQ(Eval(":=", ctx).ok, 0);
    EXPECT_EQ(Eval(":=", ctx).text, "untouched");
    EXPECT_EQ(Eval("", ctx).text, "untouched");
}

struct ArithCase {
    const char* formula;
    int kind;
    const char* expect;
};

TEST(Evaluator, ArithmeticAndPrecedence) {
    SimpleFormulaContext ctx;
    // The cases pin the binding order: -2^2 gives 4, so a unary sign binds tighter than ^; 2^3^2
    // gives 64, so ^ groups to the left; 2*3g4 gives 8, so g binds tighter than *. A zero result
    // shows as empty text, as with !5.
    const ArithCase cases[] = {
        {":=2+3*4", 0, "14"},
        {":=(2+3)*4", 0, "20"},
        {":=2^3^2", 0, "64"},
        {":=-2^2", 0, "4"},
        {":=2^3*2", 0, "16"},
        {":=8/2/2", 0, "2"},
        {":=2-3-4", 0, "-5"},
        {":=2*-3", 0, "-6"},
        {":=-3+5", 0, "2"},
        {":=- -3", 0, "-3"},
        {":=-+3", 0, "3"},
        {":=+-3", 0, "-3"},
        {":=2^-1", 0, "0,5"},
        {":=12,5", 0, "12,5"},
        {":=3", 0, "3"},
        {":=1,5e3", 0, "1500"},
        {":=3g7", 0, "7"},
        {":=3k7", 0, "3"},
        {":=2*3g4", 0, "8"},
        {":=!0", 0, "1"},
        {":=!5", 0, ""},
        {":=!0+1", 0, "2"},
        {":=1+2<4", 0, "1"},
        {":=2<3&3<4", 0, "1"},
        {":=0|2", 0, "1"},
        {":=1=1", 0, "1"},
        {":=5:3", 0, "5"},
        {":=1?2:3", 0, "2"},
        {":=0?2:3", 0, "3"},
        // "?" chains to the right: 0?1:(0?2:3)
        {":=0?1:0?2:3", 0, "3"},
        {":=1?2:0?4:5", 0, "2"},
        // A missing right operand counts as 0.
        {":=5+", 0, "5"},
        {":=5/0", 1, "5.000.000,00"},
        {":=1.000*2", 0, "2000"},
        {":=7/2", 2, "3"},
        {":=7/2", 1, "3,50"},
        {":=1", 3, "X"},
        {":=0", 3, ""},
        {":=2>1?1:ja", 3, "X"},
        {":=1>2?1:ja", 3, "X"},
    };
    NumberSettings s;
    for (const auto& c : cases) {
        // Only kind 1 gets a picture, so 7/2 shows as 3,50. Kind 2 shows the same value as 3. Kind
        // 3 shows a nonzero value, or a branch text such as ja, as X.
        Result r = Eval(c.formula, ctx, c.kind, s, c.kind == 1 ? "-zz.zzz.zz9,99" : "");
        EXPECT_EQ(r.text, c.expect) << c.formula << " kind " << c.kind;
    }
}

TEST(Evaluator, SuccessFlag) {
    SimpleFormulaContext ctx;
    EXPECT_EQ(Eval(":=2+3", ctx, 1).ok, 1);
    // An unclosed parenthesis makes the evaluation fail.
    EXPECT_EQ(Eval(":=(1+2", ctx, 1).ok, 0);
    // What follows the closing parenthesis of the whole formula is left over.
    EXPECT_EQ(Eval(":=1+2)", ctx, 1).ok, 1);
    // Two values with no operator between them fail.
    EXPECT_EQ(Eval(":=2 3", ctx, 1).ok, 0);
}

TEST(Evaluator, TokenizerErrorsShowThePartlyReducedText) {
    SimpleFormulaContext ctx;
    // On a tokenizer error the buffer gets the text as far as it was reduced. The (2+3) has
    // already become 5 written with nine decimals before the trailing x stops it, while <=, >= and
    // <> leave the text as written.
    const char* cases[][2] = {
        {":=1<=2", "1<=2"}, {":=1>=2", "1>=2"},           {":=1<>2", "1<>2"},   {":=2 3", "2 3"},
        {":=1!", "1!"},     {":=(2+3)x", "5,000000000x"}, {":=1?abc", "1?abc"}, {":=abc", "abc"},
    };
    for (const auto& c : cases) {
        Result r = Eval(c[0], ctx);
        EXPECT_EQ(r.ok, 0) << c[0];
        EXPECT_EQ(r.text, c[1]) << c[0];
    }
    // A numeric field reads such a text as 0.
    EXPECT_EQ(Eval(":=1<=2", ctx, 1).text, "");
    EXPECT_EQ(Eval(":=(2+3)x", ctx, 1).text, "");
    NumberSettings nullen;
    nullen.nullen = true;
    // With nullen set, that zero is shown, as 0,00 for a numeric field without a picture.
    EXPECT_EQ(Eval(":=1<=2", ctx, 1, nullen).text, "0,00");
}

TEST(Evaluator, ZeroResultAndNullen) {
    SimpleFormulaContext ctx;
    NumberSettings s;
    // With nullen off, a zero result is shown as empty text for both text and numeric fields.
    EXPECT_EQ(Eval(":=2-2", ctx, 0, s).text, "");
    EXPECT_EQ(Eval(":=2-2", ctx, 1, s).text, "");
    s.nullen = true;
    EXPECT_EQ(Eval(":=2-2", ctx, 0, s).text, "0");
    EXPECT_EQ(Eval(":=2-2", ctx, 1, s, "-zz9,99").text, "0,00");
    // An inner zero is a value, not an empty text.
    s.nullen = false;
    EXPECT_EQ(Eval(":=(2-2)+4", ctx, 0, s).text, "4");
}

TEST(Evaluator, TextBranches) {
    SimpleFormulaContext ctx;
    // Field 1 is the formula's own field, left empty; F1[2] is the number being compared.
    ctx.SetField(1, 1, std::nullopt, 0);
    ctx.SetField(1, 2, "150", 1);
    EXPECT_EQ(Eval(":=F1[2]>100?teuer:billig", ctx).text, "teuer");
    ctx.SetField(1, 2, "50", 1);
    EXPECT_EQ(Eval(":=F1[2]>100?teuer:billig", ctx).text, "billig");
    // Without an else branch a false condition gives 0, shown as nothing.
    EXPECT_EQ(Eval(":=F1[2]>100?5", ctx, 1).text, "");
    EXPECT_EQ(Eval(":=F1[2]<100?5", ctx, 1).text, "5,00");
    // An empty then-branch.
    EXPECT_EQ(Eval(":=F1[2]<100?:klein", ctx).text, "");
    EXPECT_EQ(Eval(":=F1[2]>100?:klein", ctx).text, "klein");
    // "g" and "k" begin a text after "?" and ":".
    EXPECT_EQ(Eval(":=1?gut:kalt", ctx).text, "gut");
    EXPECT_EQ(Eval(":=0?gut:kalt", ctx).text, "kalt");
    // Inside a text the decimal separator reads as "." and thousands
    // separators vanish unless quoted.
    EXPECT_EQ(Eval(":=0?a:x,y", ctx).text, "x.y");
    EXPECT_EQ(Eval(":=0?a:1.2", ctx).text, "12"); // a number after ":"
    EXPECT_EQ(Eval(":=0?a:\"1.2\"", ctx).text, "\"1.2\"");
}

TEST(Evaluator, References) {
    SimpleFormulaContext ctx;
    ctx.SetField(1, 1, std::nullopt, 1); // the formula's own field
    ctx.SetField(1, 2, std::nullopt, 1); // empty number
    ctx.SetField(1, 3, "X", 3);          // set switch
    ctx.SetField(1, 4, "", 3);           // clear switch
    ctx.SetField(1, 5, "1.234,50", 1);   // separators in the value
    ctx.SetField(1, 6, "01.02.2003", 5); // a date is no date to formulas
    ctx.SetField(1, 7, ":=2*3", 1);      // a formula is inlined
    ctx.SetField(1, 8, "5{Euro}", 0);    // text from "{" on is dropped
    ctx.SetField(1, 9, std::nullopt, 0); // empty text field
    ctx.SetField(2, 1, "7", 1);
    ctx.SetExtraField(1, 1, "11", 1);
    ctx.stamm[12] = FieldLookup{std::string("4"), 1};
    ctx.stamm[13] = FieldLookup{std::nullopt, 1};
    ctx.variables[1] = "5";
    ctx.constants[2] = "3";
    // Traced values: the set switch F1[3] counts as 1 and the cleared F1[4] as 0. In 1.234,50 the
    // thousands separator drops, so 1234.5*2 gives 2469. The date 01.02.2003 loses its dots and
    // reads 1022003. The formula in F1[7] gives 6, plus 1 is 7. Only the 5 of 5{Euro} remains. The
    // empty S13 and the unset variable %v12 count as 0, and a nested := is dropped.
    const ArithCase cases[] = {
        {":=F1[2]+5", 0, "5"},  {":=F1[3]*7", 0, "7"},    {":=F1[4]*7+1", 0, "1"},
        {":=f1[3]*7", 0, "7"},  {":=F1[5]*2", 0, "2469"}, {":=F1[6]", 0, "1022003"},
        {":=F1[7]+1", 0, "7"},  {":=F1[8]*2", 0, "10"},   {":=F2[1]*2", 0, "14"},
        {":=X1[1]+1", 0, "12"}, {":=S12*S12", 0, "16"},   {":=S13+1", 0, "1"},
        {":=%v1*2", 0, "10"},   {":=%V1*2", 0, "10"},     {":=%u2+1", 0, "4"},
        {":=%v12+3", 0, "3"},   {":=:=2+:=3", 0, "5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(c.formula, ctx, c.kind).text, c.expect) << c.formula;
    // An empty text field is no value at all.
    EXPECT_EQ(Eval(":=F1[9]*2", ctx).ok, 0);
}

TEST(Evaluator, UnresolvedReferencesStayAsWords) {
    SimpleFormulaContext ctx;
    ctx.SetField(1, 1, "1", 1);
    const char* cases[][2] = {
        {":=F1[2]+1", "F1[2]+1"}, // page 1 has one field
        {":=F3[1]+1", "F3[1]+1"}, // no page 3
        {":=F1+1", "F1+1"},       // no "["
        {":=X1[1]+1", "X1[1]+1"}, // no added fields
        {":=S601+1", "S601+1"},   // beyond the master data
        {":=Summe+1", "Summe+1"},
    };
    for (const auto& c : cases) {
        // The formula sits in field 5 of page 1, so none of these names is its own field; each
        // stays as written and the evaluation fails.
        Result r = Eval(c[0], ctx, 0, NumberSettings(), "", 1, 5);
        EXPECT_EQ(r.ok, 0) << c[0];
        EXPECT_EQ(r.text, c[1]) << c[0];
    }
}

TEST(Evaluator, SelfReferenceAndCycles) {
    SimpleFormulaContext ctx;
    ctx.SetField(1, 1, ":=F1[2]", 1);
    ctx.SetField(1, 2, ":=F1[1]", 1);
    ctx.SetField(1, 3, ":=F1[3]+1", 0);
    ctx.SetField(1, 4, ":=F1[5]", 0);
    ctx.SetField(1, 5, ":=F1[4]", 0);
    // F1[3] names itself, so its inlined value becomes the #FEHLER 6 marker inside the text.
    Result self = Eval(":=F1[3]+1", ctx, 0, NumberSettings(), "", 1, 3);
    EXPECT_NE(self.text.find("#FEHLER 6"), std::string::npos) << self.text;
    EXPECT_EQ(self.ok, 0);
    // Through an inlined formula back to the field itself.
    Result back = Eval(":=F1[5]", ctx, 0, NumberSettings(), "", 1, 4);
    EXPECT_NE(back.text.find("#FEHLER 6"), std::string::npos) << back.text;
    // Two fields referring to each other, referred to from a third.
    Result third = Eval(":=F1[1]", ctx, 0, NumberSettings(), "", 1, 6);
    // Seen from outside the cycle, F1[1] and F1[2] expanding into each other give exactly the
    // #Fehler 7 text that an over-long expansion gives. It is written in a different case than the
    // self-reference marker.
    EXPECT_EQ(third.text, "#Fehler 7");
    EXPECT_EQ(third.ok, 0);
    // A master-data entry's own name.
    ctx.stamm[12] = FieldLookup{std::string(":=S12*2"), 1};
    // This formula belongs to master-data entry 12 at page 0, field 0, so S12 is its own name.
    Result stamm = Eval(":=S12*2", ctx, 0, NumberSettings(), "", 0, 0, 12);
    EXPECT_NE(stamm.text.find("#FEHLER 6"), std::string::npos) << stamm.text;
}

TEST(Evaluator, ExpansionLimitIsExact) {
    // "(F1[1])" becomes "(" + "(" + value + ")" + ")": four characters around the value.
    SimpleFormulaContext ctx;
    // Worked numbers: a value of kMaxFormulaText - 4 characters plus four parentheses fills
    // exactly kMaxFormulaText and still gives 1, the trailing spaces being ignored. One character
    // more gives #Fehler 7.
    ctx.SetField(1, 1, "1" + std::string(kMaxFormulaText - 5, ' '), 1);
    EXPECT_EQ(Eval(":=F1[1]", ctx, 0, NumberSettings(), "", 1, 2).text, "1");
    ctx.SetField(1, 1, "1" + std::string(kMaxFormulaText - 4, ' '), 1);
    Result r = Eval(":=F1[1]", ctx, 0, NumberSettings(), "", 1, 2);
    EXPECT_EQ(r.text, "#Fehler 7");
    EXPECT_EQ(r.ok, 0);
}

TEST(Expansion, RewritesReferencesInPlace) {
    SimpleFormulaContext ctx;
    ctx.SetField(1, 1, std::nullopt, 0);
    ctx.SetField(1, 2, "5", 1);
    ctx.SetField(1, 3, ":=F1[2]*2", 1);
    ctx.SetField(1, 4, "x", 3);
    ctx.SetField(1, 5, "7{x}", 0);
    ctx.SetField(1, 6, std::nullopt, 1);
    // ExpandReferences rewrites the text in place and wraps each value in its own parentheses. An
    // empty text field disappears and an empty number becomes 0. A set switch becomes 1, and a
    // formula field is expanded in turn. Unresolved names stay as written, and F1[7], passed as
    // the own name, becomes the #FEHLER 6 marker.
    const char* cases[][2] = {
        {"(F1[2]+1)", "((5)+1)"},
        {"(F1[3])", "(((5)*2))"},
        {"(F1[4]*3)", "((1)*3)"},
        {"(F1[5])", "((7))"},
        {"(F1[6])", "((0))"},
        {"(F1[1]+1)", "(+1)"},
        {"(F1[9]+F9[1])", "(F1[9]+F9[1])"},
        {"(F1[7])", "((#FEHLER 6))"},
        {"(:=1+:=F1[2])", "(1+(5))"},
    };
    for (const auto& c : cases) {
        std::string text = c[0];
        // The call returns true even when names stay unresolved or a self-reference is marked.
        EXPECT_TRUE(ExpandReferences(text, "F1[7]", ctx)) << c[0];
        EXPECT_EQ(text, c[1]) << c[0];
    }
}

TEST(Evaluator, ManyEmptyReferencesStopInsteadOfRunningForever) {
    // Each field refers ten times to the next; the last one is empty, so the
    // text stays small while the number of references grows tenfold per field.
    SimpleFormulaContext ctx;
    for (int i = 1; i < 30; ++i) {
        std::string f = ":=";
        for (int k = 0; k < 10; ++k)
            f += "F1[" + std::to_string(i + 1) + "] ";
        ctx.SetField(1, i, f, 0);
    }
    // Field 30 ends the chain empty, so every reference expands to nothing; from field 1 there
    // would be 10^29 references in all.
    ctx.SetField(1, 30, std::nullopt, 0);
    auto t0 = std::chrono::steady_clock::now();
    // Page 2 keeps the formula's own field outside the chain, which lies on page 1.
    Result r = Eval(":=F1[1]", ctx, 0, NumberSettings(), "", 2, 1);
    double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(r.text, "#Fehler 7");
    EXPECT_LT(ms, 1500);

    // The same fan-out with sums over a value of 1: three levels (1000
    // references) stay within both bounds and expand completely.
    SimpleFormulaContext sums;
    for (int i = 1; i < 30; ++i) {
        std::string f = ":=F1[" + std::to_string(i + 1) + "]";
        for (int k = 1; k < 10; ++k)
            f += "+F1[" + std::to_string(i + 1) + "]";
        sums.SetField(1, i, f, 0);
    }
    sums.SetField(1, 30, "1", 1);
    // F1[27] reaches field 30 in three levels, 10*10*10 = 1000 references to 1. F1[26] would need
    // 10000 and gives #Fehler 7 instead.
    EXPECT_EQ(Eval(":=F1[27]", sums, 0, NumberSettings(), "", 2, 1).text, "1000");
    EXPECT_EQ(Eval(":=F1[26]", sums, 0, NumberSettings(), "", 2, 1).text, "#Fehler 7");
}

TEST(Evaluator, SaarlandEntry138IsASwitch) {
    SimpleFormulaContext ctx;
    ctx.stamm[138] = FieldLookup{std::string("x"), 0};
    ctx.stateCode = "BAY";
    EXPECT_EQ(Eval(":=S138+1", ctx).ok, 0); // "x" is no number
    // With state code SAR, entry 138 reads x as a set switch worth 1, so the sum is 2.
    ctx.stateCode = "SAR";
    EXPECT_EQ(Eval(":=S138+1", ctx).text, "2");
}

TEST(Evaluator, SeparatorsAreSettings) {
    SimpleFormulaContext ctx;
    NumberSettings s;
    s.dezimal = '.';
    s.tausend = ',';
    // With the separators swapped, 1,234.5 reads as 1234.5 and doubles to 2469. The picture,
    // though written with a comma as decimal, still shows the result with the settings'
    // separators.
    EXPECT_EQ(Eval(":=1,234.5*2", ctx, 0, s).text, "2469");
    EXPECT_EQ(Eval(":=1,234.5*2", ctx, 1, s, "-zz.zzz.zz9,99").text, "2,469.00");
    EXPECT_EQ(Eval(":=1/4", ctx, 0, s).text, "0.25");
    s.runden = true;
    s.dezimal = ',';
    s.tausend = '.';
    // With runden, 0.666... rounds to 0,67; without it the same value is cut to 0,66.
    EXPECT_EQ(Eval(":=2/3", ctx, 1, s).text, "0,67");
    s.runden = false;
    EXPECT_EQ(Eval(":=2/3", ctx, 1, s).text, "0,66");
}

TEST(Evaluator, Links) {
    SimpleFormulaContext ctx;
    ctx.links["XLS;1;2"] = "12,5";
    // The text inside @( ) is the key looked up in ctx.links, and 12,5 times 2 gives 25.
    EXPECT_EQ(Eval(":=@(XLS;1;2)*2", ctx).text, "25");
    EXPECT_EQ(Eval(":=@(XLS;1;2)*2", ctx).ok, 1);
    // A link without a value makes the formula fail.
    EXPECT_EQ(Eval(":=@(ASC;1;1)*2", ctx).ok, 0);
    EXPECT_EQ(Eval(":=@(ASC;1;1)*2", ctx, 1).text, "");
}

TEST(Tokenizer, ErrorsAndTokens) {
    NumberSettings s;
    std::vector<FormulaToken> t;
    char bad = 0;
    // The tokenizer reports the offending character through the optional pointer.
    EXPECT_EQ(TokenizeFormula("1<=2", s, t, &bad), kTokenMisplaced);
    EXPECT_EQ(bad, '=');
    EXPECT_EQ(TokenizeFormula("1 2", s, t), kTokenTwoValues);
    // A leading binary operator counts as misplaced.
    EXPECT_EQ(TokenizeFormula("*2", s, t), kTokenMisplaced);
    EXPECT_EQ(TokenizeFormula("1?a", s, t), kTokenMisplaced);
    EXPECT_EQ(TokenizeFormula("1g", s, t), kTokenOk);
    // Too many tokens for the sub-expression.
    EXPECT_EQ(TokenizeFormula(std::string(200, '!'), s, t), kTokenTwoValues);
    // The minus folds into the first number, so -1,5 is one token with value -1.5.
    ASSERT_EQ(TokenizeFormula("-1,5*!0", s, t), kTokenOk);
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0].value, -1.5);
    EXPECT_EQ(t[1].kind, '*');
    EXPECT_EQ(t[3].kind, '!');
    // The empty then-branch becomes a token with hasText set and empty text, and reducing the
    // tokens yields that empty text.
    ASSERT_EQ(TokenizeFormula("1?:b", s, t), kTokenOk);
    ASSERT_EQ(t.size(), 5u);
    EXPECT_TRUE(t[2].hasText);
    EXPECT_EQ(t[2].text, "");
    EXPECT_EQ(ReduceTokens(t).text, "");
}

TEST(Reference, StatusesAndNames) {
    SimpleFormulaContext ctx;
    ctx.SetField(1, 2, "a", 1);
    EXPECT_EQ(ResolveReference(ctx, "F1[2]").status, kRefFound);
    EXPECT_EQ(ResolveReference(ctx, "F1[2]").kind, 1);
    EXPECT_EQ(ResolveReference(ctx, "S601").status, kRefStammOutOfRange);
    EXPECT_EQ(ResolveReference(ctx, "F2[1]").status, kRefPageOutOfRange);
    EXPECT_EQ(ResolveReference(ctx, "F1[3]").status, kRefFieldOutOfRange);
    EXPECT_EQ(ResolveReference(ctx, "F1").status, kRefNoBracket);
    EXPECT_EQ(ResolveReference(ctx, "Fx").status, kRefNoReference);
    EXPECT_EQ(ResolveReference(ctx, "Fx").kind, kKindNoReference);
    // Reference names carry a trailing space.
    EXPECT_EQ(FieldReferenceName(2, 14), "F2[14] ");
    EXPECT_EQ(StammReferenceName(12), "S12 ");
    EXPECT_EQ(ExtraFieldReferenceName(1, 3), "X1[3] ");
}

using Clock = std::chrono::steady_clock;

// Elapsed milliseconds since a start point, measured on the steady clock.
double Millis(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

TEST(Evaluator, WorkStaysBounded) {
    SimpleFormulaContext ctx;
    // Two fields that each refer twice to the other, so the expansion doubles at every level.
    ctx.SetField(1, 1, ":=F1[2]+F1[2]", 1);
    ctx.SetField(1, 2, ":=F1[1]*F1[1]", 1);
    // The limits are generous because the test build runs under sanitizers.
    const double limitMs = 1500;
    // 8000 nested parentheses around 1, which must still evaluate to 1.
    std::string deep = ":=" + std::string(8000, '(') + "1" + std::string(8000, ')');
    std::string wide;
    for (int i = 0; i < 2000; ++i)
        wide += "(1e300)+";
    // A long text handed up through many levels.
    std::string longText = "1?" + std::string(6000, 'a') + ":b";
    for (int i = 0; i < 2000; ++i)
        longText = "0?x:(" + longText + ")";
    longText = ":=" + longText;
    // Each formula runs from field 5, which holds no formula, and must finish below the limit and
    // write less than 1 MiB.
    for (const std::string& f : {std::string(":=F1[1]"), deep, ":=" + wide + "1", longText}) {
        auto t0 = Clock::now();
        Result r = Eval(f, ctx, 0, NumberSettings(), "", 1, 5);
        double ms = Millis(t0);
        EXPECT_LT(ms, limitMs) << f.substr(0, 40);
        GTEST_LOG_(INFO) << f.substr(0, 20) << ": " << ms << " ms";
        EXPECT_LT(r.text.size(), 1u << 20);
    }
    EXPECT_EQ(Eval(deep, ctx).text, "1");
}

TEST(Evaluator, ConcurrentEvaluationsDoNotInterfere) {
    SimpleFormulaContext ctx;
    ctx.SetField(1, 1, "4", 1);
    const char* formulas[] = {":=((F1[1]+1)*(2+3))", ":=0?a:(1+(2+(3+4)))", ":=1<=2", ":=2^3^2"};
    std::vector<std::string> expect;
    // Reference results are taken on one thread first; each thread then compares 300 rounds of all
    // four formulas against them, all sharing one context.
    for (const char* f : formulas)
        expect.push_back(Eval(f, ctx).text);
    std::vector<std::thread> threads;
    // Each thread counts into its own slot, so no counter is written by two threads.
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i)
                for (size_t k = 0; k < 4; ++k)
                    if (Eval(formulas[k], ctx).text != expect[k])
                        ++mismatches[static_cast<size_t>(t)];
        });
    for (auto& th : threads)
        th.join();
    for (int m : mismatches)
        EXPECT_EQ(m, 0);
}

} // namespace
} // namespace plavoro
