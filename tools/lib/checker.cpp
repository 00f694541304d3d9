// checker: a checker's comparison (tools/check.h: the token comparison, or a
// problem's own checker) in testlib's convention: checker INPUT OUTPUT
// ANSWER prints one line and exits 0 when the output is accepted, 1 when it
// is wrong or missing or unreadable, 2 on a presentation error (a problem's
// checker may say so), 3 when the checker itself cannot work (wrong command
// line, unreadable answer, an input it cannot read).
//   token 4: expected 1, found 0
#include "check.h"

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: checker INPUT OUTPUT ANSWER\n");
        return CHECK_FAILED;
    }
    CheckOutcome outcome = check_output_file(argv[1], argv[2], argv[3]);
    printf("%s\n", outcome.message.c_str());
    return outcome.verdict;
}
