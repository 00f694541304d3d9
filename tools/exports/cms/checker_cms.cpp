// checker_cms: a checker's comparison (tools/check.h) in CMS's protocol for a
// comparator: checker_cms INPUT CORRECT_OUTPUT CONTESTANT_OUTPUT writes the
// outcome alone on standard output, 1.0 when the output is accepted and 0.0
// when it is wrong (a presentation error included) or missing or
// unreadable, and exits 0. CMS shows contestants the one line written on
// standard error, so that line is CMS's own translatable verdict,
// translate:success or translate:wrong, and never the checker's message,
// which may quote the expected answer (tools/checker gives it). Any other
// exit status (wrong command line, unreadable correct output, the checker
// failed, whose reason is the line on standard error) says the checker
// failed.
#include "check.h"

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: checker_cms INPUT CORRECT_OUTPUT CONTESTANT_OUTPUT\n");
        return 1;
    }
    CheckOutcome outcome = check_output_file(argv[1], argv[3], argv[2]);
    if (outcome.verdict == CHECK_FAILED) {
        fprintf(stderr, "%s\n", outcome.message.c_str());
        return 1;
    }
    bool accepted = outcome.verdict == CHECK_ACCEPTED;
    fprintf(stderr, "%s\n", accepted ? "translate:success" : "translate:wrong");
    printf("%s\n", accepted ? "1.0" : "0.0");
    return 0;
}
