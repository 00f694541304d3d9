// checker: compares a program's output with the expected answer token by
// token (tools/compare.h), in testlib's convention: checker INPUT OUTPUT
// ANSWER prints one line and exits 0 when they agree, 1 when they differ or
// the output is missing or unreadable, 3 when the checker itself cannot work
// (wrong command line, unreadable answer). Exit 2 (presentation error) is
// never used.
//   token 4: expected 1, found 0
#include "compare.h"

const int OK = 0, WRONG = 1, FAIL = 3;

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: checker INPUT OUTPUT ANSWER\n");
        return FAIL;
    }
    std::string message;
    CompareResult result = compare_files(argv[2], argv[3], message);
    printf("%s\n", message.c_str());
    return result == SAME ? OK : result == NO_ANSWER ? FAIL : WRONG;
}
