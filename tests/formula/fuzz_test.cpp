/*
 * Fuzz tests that hand test::RunFuzz a seed corpus, a count of 3000 and a callback that checks
 * each input. The formula test evaluates each input in a context holding a two-field cycle, a
 * self-referring added field, a link whose value opens an unclosed parenthesis, the Saarland
 * switch entry and text with braces. Each call varies the own field, master-data number, kind and
 * picture. It requires a flag of 0 or 1, output under 1 MiB and a worst time under one second. The
 * picture test formats fixed values with each picture and checks the returned code and the width
 * of the shown number.
 */
#include "common/fuzz.h"
#include "formula/evaluator.h"
#include "formula/formulacontext.h"
#include "formula/numberpicture.h"
#include "formula/numbersettings.h"

#include <gtest/gtest.h>

#include <chrono>

namespace plavoro {
namespace {

SimpleFormulaContext FuzzContext() {
    SimpleFormulaContext ctx;
    ctx.stateCode = "SAR";
    ctx.SetField(1, 1, "1.234,5", 1);
    ctx.SetField(1, 2, ":=F1[1]*2+S12", 1);
    ctx.SetField(1, 3, "X", 3);
    ctx.SetField(1, 4, ":=F1[5]", 0); // a cycle with F1[5]
    ctx.SetField(1, 5, ":=F1[4]+1", 0);
    ctx.SetField(1, 6, "Text{mit}Klammer(", 0);
    ctx.SetField(1, 7, std::nullopt, 2);
    ctx.SetField(2, 1, ":=@(XLS;1;1)", 1);
    ctx.SetExtraField(1, 1, ":=X1[1]", 0);
    ctx.stamm[12] = FieldLookup{std::string(":=%v1*3"), 1};
    ctx.stamm[138] = FieldLookup{std::string("x"), 0};
    ctx.variables[1] = "2,5";
    ctx.constants[1] = "9.83";
    ctx.links["XLS;1;1"] = "(4711";
    return ctx;
}

TEST(FormulaFuzz, RandomFormulasNeitherCrashNorHang) {
    SimpleFormulaContext ctx = FuzzContext();
    const std::vector<std::string> corpus = {
        ":=2+3*4",
        ":=(F1[1]+F1[2])*S12/0",
        ":=F1[3]?ja:nein",
        ":=F1[4]",
        ":=1<=2",
        ":=!0&1|0g3k4^2^-1",
        ":=@(XLS;1;1)+@(ASC;2;3)",
        ":=X1[1]+F2[1]+S138+%u1+%v11",
        ":=((1?\"a.b\":c)?1:0)",
        ":=F1[6]+F1[7]-1,5e3",
    };
    const NumberSettings s;
    const int kinds[] = {0, 1, 2, 3, 4, 5, 9, 10};
    double worst = 0;
    int n = 0;
    test::RunFuzz(corpus, 3000, [&](const std::string& formula) {
        FormulaField self;
        self.page = 1;
        // Fields 4 and 5 form the cycle, so the own field rotates between the two cycle members
        // and field 6. Every fifth call belongs to master-data entry 12.
        self.field = 4 + n % 3;
        self.stammNr = n % 5 == 0 ? 12 : 0;
        self.kind = kinds[n % 8];
        self.picture = n % 7 == 0 ? "-zz9,99R" : "";
        ++n;
        std::string out = "x";
        auto t0 = std::chrono::steady_clock::now();
        int ok = EvaluateFieldFormula(formula, ctx, self, s, out);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                        .count();
        worst = std::max(worst, ms);
        // Whatever the input, the flag must be 0 or 1 and the output under 1 MiB.
        ASSERT_TRUE(ok == 0 || ok == 1);
        ASSERT_LT(out.size(), 1u << 20);
    });
    // Generous for the sanitizer build; a hang or runaway growth shows far above it.
    EXPECT_LT(worst, 1000.0);
}

TEST(FormulaFuzz, RandomPictures) {
    const std::vector<std::string> corpus = {"-z.zzz.zzz.zz9,99", "+9,99R", "zz9-", "{9}9,9 "};
    const double values[] = {0, -0.5, 1234.5, 1e10, -1e12, 123456789.123};
    NumberSettings s;
    int n = 0;
    test::RunFuzz(corpus, 3000, [&](const std::string& picture) {
        // Every other call starts from the text 0 rather than an empty one.
        std::string text = n % 2 ? "0" : "";
        double v = values[n++ % 6];
        int code = FormatNumberPicture(v, picture, text, s);
        ASSERT_GE(code, 0);
        ASSERT_LE(code, 7);
        // A shown number never takes more room than its picture.
        if (code == 0 || code == 6) {
            ASSERT_LE(text.size(), picture.size());
        }
    });
}

} // namespace
} // namespace plavoro
