// checker.h: the helpers of a problem's own checker. A checker is a source in
// the problem's package folder, named in problem.txt (`checker checker.cpp`),
// that includes this header and defines
//     void check();
// which reads the test's input, the program's output and the expected answer
// and ends in one of four outcomes, testlib's:
//     check_accept(message)        0, accepted (also when check() returns: "ok")
//     check_wrong(message)         1, wrong answer
//     check_presentation(message)  2, presentation error
//     check_fail(message)          3, the checker failed: the input or the
//                                  answer is not what it expects, never the
//                                  program's fault
// It is built with every front end (checker, checker_cms, checker_kattis):
// the front end opens the files and speaks the judge's protocol, check()
// only decides.
//
// The three files are read with the reader of the validators (reader.h),
// one at a time: read_input(), read_output() and read_answer() choose the
// file the reading functions read next, each going on where it stopped.
//   read_int(name, lo, hi), read_digits(...), read_blank(), read_eoln(),
//   read_eof()                   strict, as in a validator (canonical form)
//   next_int(name, lo, hi)       the next integer, after any blanks and line
//                                ends: canonical (no '+', no leading zeros)
//   next_real(name, lo, hi)      the next decimal number: '-', digits, a '.'
//                                and digits (no exponent, no "nan")
//   next_token(name)             the next token, as text
//   no_more_tokens()             nothing but blanks and line ends is left
// In the output and the answer, tabs and carriage returns read as blanks.
// The output is read as a stream, in bounded memory whatever its size; an
// output token longer than 8 MiB is a presentation error.
// A violation names the file and the line, and is the checker's failure in
// the input or the answer; in the output, the program's wrong answer when a
// value breaks its bounds, a presentation error when the form is broken
// (no number where one is due, "+3", "03", "3.0" read as an integer, a
// missing separator, more after the end), as testlib's readers say:
//   output line 1, field 1: a = 12 violates [0, 7]
#pragma once

#include <cstdlib>
#include <utility>
#include "check.h"
#include "reader.h"

struct CheckStop {
    CheckVerdict verdict;
    std::string message;
};

[[noreturn]] inline void check_accept(const std::string &message) {
    throw CheckStop{CHECK_ACCEPTED, message};
}

[[noreturn]] inline void check_wrong(const std::string &message) {
    throw CheckStop{CHECK_WRONG, message};
}

[[noreturn]] inline void check_presentation(const std::string &message) {
    throw CheckStop{CHECK_PRESENTATION, message};
}

[[noreturn]] inline void check_fail(const std::string &message) {
    throw CheckStop{CHECK_FAILED, message};
}

// One of the three files; reader.h's state holds the one being read.
// The input and the answer are read whole; the output is read as a stream
// (reader.h's in_stream), so a huge output costs no more memory than a
// small one.
struct CheckFile {
    const char *name;
    CheckVerdict on_violation;
    std::string text;
    size_t pos = 0;
    int line = 1;
    FILE *stream = nullptr;
    unsigned long long field = 0;
    bool after_field = false;
};

inline CheckFile check_input{"input", CHECK_FAILED, "", 0, 1},
    check_program_output{"output", CHECK_WRONG, "", 0, 1},
    check_answer{"answer", CHECK_FAILED, "", 0, 1};
inline CheckFile *check_reading = nullptr;

inline void check_select(CheckFile &file) {
    if (check_reading) {
        std::swap(check_reading->text, in_text);
        check_reading->pos = in_pos;
        check_reading->line = in_line;
        check_reading->stream = in_stream;
        check_reading->field = in_field;
        check_reading->after_field = in_after_field;
    }
    check_reading = &file;
    std::swap(file.text, in_text);
    in_pos = file.pos;
    in_line = file.line;
    in_stream = file.stream;
    in_field = file.field;
    in_after_field = file.after_field;
    in_stream_blanks = true;
}

inline void read_input() { check_select(check_input); }
inline void read_output() { check_select(check_program_output); }
inline void read_answer() { check_select(check_answer); }

// A violation in the output is a wrong answer when a value is out of its
// bounds or a digit string is not the one asked for, a presentation error
// when the form is broken (a missing or malformed number, a separator,
// something after the end), as testlib's readers judge them.
inline void check_violation(const std::string &message) {
    CheckVerdict verdict = check_reading->on_violation;
    if (verdict == CHECK_WRONG && reader_format_fault)
        verdict = CHECK_PRESENTATION;
    reader_format_fault = false;
    throw CheckStop{verdict, std::string(check_reading->name) + " " + message};
}

inline void skip_separators() {
    while (reader_has(in_pos) && (in_text[in_pos] == ' ' || in_text[in_pos] == '\n')) {
        if (in_text[in_pos] == '\n') {
            in_line++;
            in_field = 0;
        }
        in_after_field = false;
        in_pos++;
        reader_compact();
    }
}

inline std::string next_token(const char *name) {
    skip_separators();
    return reader_token(name);
}

inline long long next_int(const char *name, long long lo, long long hi) {
    skip_separators();
    return read_int(name, lo, hi);
}

inline double next_real(const char *name, double lo, double hi) {
    std::string t = next_token(name);
    size_t i = t[0] == '-' ? 1 : 0, digits = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; i++)
        digits++;
    if (i < t.size() && t[i] == '.' && digits) {
        size_t after = ++i;
        for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; i++)
            ;
        digits = i - after;
    }
    if (i != t.size() || !digits)
        reader_fail_format(std::string(name) + " = " + reader_shown(t) + " is not a decimal number");
    double v = strtod(t.c_str(), nullptr);
    if (!(v >= lo && v <= hi))
        reader_fail_field(std::string(name) + " = " + reader_shown(t) + " violates [" +
                          std::to_string(lo) + ", " + std::to_string(hi) + "]");
    return v;
}

inline void no_more_tokens() {
    skip_separators();
    read_eof();
}

// Reads a whole file; false on a read error.
inline bool check_read_all(FILE *file, std::string &text) {
    char block[1 << 16];
    size_t got;
    while ((got = fread(block, 1, sizeof block, file)) > 0)
        text.append(block, got);
    return !ferror(file);
}

inline void check_blanks(std::string &text) {
    for (char &c : text)
        if (c == '\t' || c == '\r' || c == '\v' || c == '\f')
            c = ' ';
}

void check();

// Not inline: the front end, another translation unit, calls it.
CheckOutcome check_output(const char *input, FILE *output, const char *answer) {
    std::string reason;
    for (auto [path, file] : {std::pair(input, &check_input), std::pair(answer, &check_answer)}) {
        FILE *f = check_open(path, reason);
        if (!f)
            return {CHECK_FAILED, std::string("cannot read the ") + file->name + " " +
                                      escaped(path) + ": " + reason};
        bool read = check_read_all(f, file->text);
        fclose(f);
        if (!read)
            return {CHECK_FAILED, std::string("cannot read the ") + file->name + " " +
                                      escaped(path)};
    }
    TokenStream probe;
    if (!probe.adopt(output))
        return {CHECK_PRESENTATION, "cannot read the output: " + compare_reason(probe.error)};
    check_program_output.stream = output;
    check_blanks(check_answer.text);
    reader_fail_hook = check_violation;
    read_input();
    CheckOutcome outcome{CHECK_ACCEPTED, "ok"};
    try {
        check();
    } catch (const CheckStop &stop) {
        outcome = {stop.verdict, stop.message};
    }
    // An output that could not be read to where the checker looked is wrong,
    // whatever the checker made of the part it saw.
    read_output();
    if (in_stream_error && outcome.verdict != CHECK_FAILED)
        return {CHECK_WRONG, "cannot read the output: " + compare_reason(in_stream_error)};
    return outcome;
}
