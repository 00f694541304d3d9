// checker_cms: the checker (tools/compare.h) in CMS's protocol for a
// comparator: checker_cms INPUT CORRECT_OUTPUT CONTESTANT_OUTPUT writes the
// outcome alone on standard output, 1.0 when the outputs agree and 0.0 when
// they differ or the contestant's output is missing or unreadable, and
// exits 0. CMS shows contestants the one line written on standard error, so
// that line is CMS's own translatable verdict, translate:success or
// translate:wrong, and never the checker's message, which quotes the
// expected answer (tools/checker gives it). Any other exit status (wrong
// command line, unreadable correct output, whose reason is the line on
// standard error) says the checker failed.
#include "compare.h"

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: checker_cms INPUT CORRECT_OUTPUT CONTESTANT_OUTPUT\n");
        return 1;
    }
    std::string message;
    CompareResult result = compare_files(argv[3], argv[2], message);
    if (result == NO_ANSWER) {
        fprintf(stderr, "%s\n", message.c_str());
        return 1;
    }
    fprintf(stderr, "%s\n", result == SAME ? "translate:success" : "translate:wrong");
    printf("%s\n", result == SAME ? "1.0" : "0.0");
    return 0;
}
