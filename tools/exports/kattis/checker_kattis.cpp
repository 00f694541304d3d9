// checker_kattis: the checker (tools/compare.h) as a Kattis-format output
// validator: checker_kattis INPUT ANSWER FEEDBACK_DIR [FLAGS...] reads the
// contestant's output on standard input, writes its one-line message to
// FEEDBACK_DIR/judgemessage.txt and exits 42 when the output agrees with the
// answer, 43 when it does not. Flags passed after FEEDBACK_DIR are ignored.
// Any other exit status (wrong command line, unreadable answer, unwritable
// feedback folder) is a judge error.
#include "compare.h"

const int ACCEPT = 42, REJECT = 43, FAIL = 1;

int main(int argc, char **argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: checker_kattis INPUT ANSWER FEEDBACK_DIR < output\n");
        return FAIL;
    }
    std::string message;
    CompareResult result;
    TokenStream out, ans;
    if (!ans.open(argv[2])) {
        message = "cannot read the answer " + escaped(argv[2]) + ": " + compare_reason(ans.error);
        result = NO_ANSWER;
    } else if (!out.adopt(stdin)) {
        message = "cannot read the output: " + compare_reason(out.error);
        result = NO_OUTPUT;
    } else {
        result = compare_streams(out, ans, message);
    }
    std::string path = std::string(argv[3]) + "/judgemessage.txt";
    FILE *feedback = fopen(path.c_str(), "w");
    if (!feedback || fprintf(feedback, "%s\n", message.c_str()) < 0 || fclose(feedback) != 0) {
        fprintf(stderr, "checker_kattis: cannot write %s\n", escaped(path).c_str());
        return FAIL;
    }
    if (result == NO_ANSWER) {
        fprintf(stderr, "%s\n", message.c_str());
        return FAIL;
    }
    return result == SAME ? ACCEPT : REJECT;
}
