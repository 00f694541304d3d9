// checker_kattis: a checker's comparison (tools/check.h) as a Kattis-format
// output validator: checker_kattis INPUT ANSWER FEEDBACK_DIR [FLAGS...] reads
// the contestant's output on standard input, writes its one-line message to
// FEEDBACK_DIR/judgemessage.txt and exits 42 when the output is accepted, 43
// when it is wrong (a presentation error included). Flags passed after
// FEEDBACK_DIR are ignored. Any other exit status (wrong command line,
// unreadable answer, the checker failed, unwritable feedback folder) is a
// judge error.
#include "check.h"

const int ACCEPT = 42, REJECT = 43, FAIL = 1;

int main(int argc, char **argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: checker_kattis INPUT ANSWER FEEDBACK_DIR < output\n");
        return FAIL;
    }
    CheckOutcome outcome;
    if (check_answer_readable(argv[2], outcome))
        outcome = check_output(argv[1], stdin, argv[2]);
    std::string path = std::string(argv[3]) + "/judgemessage.txt";
    FILE *feedback = fopen(path.c_str(), "w");
    if (!feedback || fprintf(feedback, "%s\n", outcome.message.c_str()) < 0 ||
        fclose(feedback) != 0) {
        fprintf(stderr, "checker_kattis: cannot write %s\n", escaped(path).c_str());
        return FAIL;
    }
    if (outcome.verdict == CHECK_FAILED) {
        fprintf(stderr, "%s\n", outcome.message.c_str());
        return FAIL;
    }
    return outcome.verdict == CHECK_ACCEPTED ? ACCEPT : REJECT;
}
