// check.h: what a checker's front end (checker, checker_cms, checker_kattis)
// asks of the comparison behind it. The comparison is one function,
// check_output, written once per checker: the token comparison of
// tools/compare.cpp by default, or a problem's own checker (tools/checker.h).
// A front end is built with exactly one of them.
#pragma once

#include <cstdio>
#include <string>
#include "compare.h"

// testlib's outcomes, with its exit codes: 0 accepted, 1 wrong answer,
// 2 presentation error, 3 the checker failed (an unreadable answer, an
// input it cannot read): never the program's fault.
enum CheckVerdict { CHECK_ACCEPTED = 0, CHECK_WRONG = 1, CHECK_PRESENTATION = 2, CHECK_FAILED = 3 };

struct CheckOutcome {
    CheckVerdict verdict;
    std::string message;  // one line
};

// output is the program's output, open for reading (a file or standard
// input); input and answer are paths.
CheckOutcome check_output(const char *input, FILE *output, const char *answer);

// Opens a file the checker reads; on failure reason says why ("no such file",
// "a folder").
inline FILE *check_open(const char *path, std::string &reason) {
    TokenStream stream;
    if (stream.open(path))
        return stream.file;
    if (stream.file)
        fclose(stream.file);
    reason = compare_reason(stream.error);
    return nullptr;
}

// An answer the checker cannot read fails the checker before the output is
// looked at.
inline bool check_answer_readable(const char *answer, CheckOutcome &outcome) {
    std::string reason;
    FILE *file = check_open(answer, reason);
    if (!file) {
        outcome = {CHECK_FAILED, "cannot read the answer " + escaped(answer) + ": " + reason};
        return false;
    }
    fclose(file);
    return true;
}

// The outcome for an output at a path: a missing output, or one that is a
// folder, is a presentation error, as in testlib; one that cannot be read
// otherwise is a wrong answer.
inline CheckOutcome check_output_file(const char *input, const char *output, const char *answer) {
    CheckOutcome outcome;
    if (!check_answer_readable(answer, outcome))
        return outcome;
    std::string reason;
    FILE *file = check_open(output, reason);
    if (!file)
        return {reason == "no such file" || reason == "a folder" ? CHECK_PRESENTATION : CHECK_WRONG,
                reason == "no such file" ? "no output file" : "cannot read the output: " + reason};
    outcome = check_output(input, file, answer);
    fclose(file);
    return outcome;
}

// CMS's protocol for a comparator: PROGRAM INPUT CORRECT_OUTPUT
// CONTESTANT_OUTPUT writes the outcome alone on standard output, 1.0 when
// the output is accepted and 0.0 when it is wrong (a presentation error
// included) or missing or unreadable, and exits 0. CMS shows contestants
// the one line written on standard error, so that line is CMS's own
// translatable verdict, translate:success or translate:wrong, and never the
// checker's message, which may quote the expected answer. Any other exit
// status (wrong command line, unreadable correct output, the checker
// failed, whose reason is the line on standard error) says the checker
// failed. checker_cms speaks it, and checker when built with -DCMS.
inline int check_cms(int argc, char **argv, const char *program) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s INPUT CORRECT_OUTPUT CONTESTANT_OUTPUT\n", program);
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
