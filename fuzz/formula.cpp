// Formulas of fields: the first line of the input is the formula, the
// following lines are values of the other fields of its page, of master data,
// project variables and a data link, so references meet hostile values too.
#include "fuzzutil.h"

#include "formula/evaluator.h"
#include "formula/formulacontext.h"
#include "formula/numbersettings.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace plavoro;
    fuzz::Bytes in(data, size);
    const std::string formula(in.Line());
    static const int kKinds[] = {1, 0, 2, 3, 9, 10, 4};
    SimpleFormulaContext ctx;
    ctx.stateCode = "SAR";
    ctx.SetField(1, 1, formula, 1);
    for (int i = 1; !in.empty() && i <= 40; ++i) {
        std::string v(in.Line());
        const int kind = kKinds[i % 7];
        ctx.SetField(1, i + 1, v, kind);
        ctx.SetExtraField(1, i, v, kind);
        ctx.SetField(2, i, v, kind);
        ctx.stamm[i] = FieldLookup{v, kind};
        if (i <= 11) {
            ctx.variables[i] = v;
            ctx.constants[i] = v;
        }
        if (i == 1)
            ctx.links["XLS;1;1"] = v;
    }
    NumberSettings dot;
    dot.dezimal = '.';
    dot.tausend = ',';
    dot.runden = true;
    dot.nullen = true;
    FormulaField self;
    self.page = 1;
    self.field = 1;
    struct Use {
        int kind;
        const char* picture;
        const NumberSettings& settings;
    };
    const NumberSettings german;
    const Use uses[] = {{0, "", german}, {1, "", german}, {2, "", dot}, {9, "-zz.zz9,99R", dot}};
    for (const Use& u : uses) {
        self.kind = u.kind;
        self.picture = u.picture;
        std::string out = "x";
        int ok = EvaluateFieldFormula(formula, ctx, self, u.settings, out);
        fuzz::Check(ok == 0 || ok == 1, "the evaluator answers success or failure");
        fuzz::Check(out.size() <= kMaxFormulaText + 64, "a result stays within the text limit");
    }
    return 0;
}
