// compare.cpp: the default checker's comparison (tools/compare.h) behind the
// front ends' one function: the output agrees with the answer when both hold
// the same tokens in the same order. The input is not read. An output token
// longer than testlib's limit, or an output that is a folder, is a
// presentation error, as in testlib.
#include "check.h"

CheckOutcome check_output(const char *, FILE *output, const char *answer) {
    TokenStream out, ans;
    CheckOutcome outcome;
    if (!ans.open(answer)) {
        outcome = {CHECK_FAILED, "cannot read the answer " + escaped(answer) + ": " +
                                     compare_reason(ans.error)};
    } else if (!out.adopt(output)) {
        outcome = {CHECK_PRESENTATION, "cannot read the output: " + compare_reason(out.error)};
    } else {
        CompareResult result = compare_streams(out, ans, outcome.message);
        outcome.verdict = result == SAME         ? CHECK_ACCEPTED
                          : result == NO_ANSWER  ? CHECK_FAILED
                          : result == LONG_TOKEN ? CHECK_PRESENTATION
                                                 : CHECK_WRONG;
    }
    if (ans.file)
        fclose(ans.file);
    return outcome;
}
