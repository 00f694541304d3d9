// reader.h: strict reader of one test in canonical form for validators:
// single blanks between the fields of a line, "\n" at every line end,
// nothing else. The first violation stops the validator with exit status
// INVALID_EXIT and one message naming the line, the field and the bound:
//   line 3: r = 10001 violates [0, 10000]
// A valid test ends with status VALID_EXIT; a wrong command line with 2.
// Both statuses can be set when compiling, for systems with other
// conventions: -DVALID_EXIT=42 -DINVALID_EXIT=43. Messages show every byte
// outside printable ASCII escaped (a CR as \r, a NUL as \0, others \xHH).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <string>
#include "escape.h"

#ifndef VALID_EXIT
#define VALID_EXIT 0
#endif
#ifndef INVALID_EXIT
#define INVALID_EXIT 1
#endif

inline std::string in_text;
inline size_t in_pos;
inline int in_line = 1;

inline void reader_open() {
    in_text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    in_pos = 0;
    in_line = 1;
}

[[noreturn]] inline void reader_fail(const std::string &message) {
    std::string line = "line " + std::to_string(in_line) + ": " + message + "\n";
    fwrite(line.data(), 1, line.size(), stderr);
    exit(INVALID_EXIT);
}

// A field's text as shown in messages: escaped, long fields cut.
inline std::string reader_shown(const std::string &text) {
    if (text.size() <= 24)
        return escaped(text);
    return escaped(text.substr(0, 12)) + "..." +
           escaped(text.substr(text.size() - 6)) + " (" + std::to_string(text.size()) +
           " characters)";
}

inline std::string reader_describe(size_t pos) {
    if (pos >= in_text.size())
        return "end of file";
    char c = in_text[pos];
    if (c == '\n')
        return "end of line";
    if (c == ' ')
        return "a blank";
    if (c == '\t')
        return "a tab";
    if (c == '\r')
        return "a carriage return";
    if (c < 32 || c > 126) {
        char code[16];
        snprintf(code, sizeof code, "byte 0x%02x", (unsigned char)c);
        return code;
    }
    return std::string("'") + c + "'";
}

// The characters up to the next blank, line end or file end.
inline std::string reader_token(const char *name) {
    size_t start = in_pos;
    while (in_pos < in_text.size() && in_text[in_pos] != ' ' && in_text[in_pos] != '\n')
        in_pos++;
    if (in_pos == start)
        reader_fail(std::string("expected ") + name + ", found " + reader_describe(start));
    return in_text.substr(start, in_pos - start);
}

inline void read_blank() {
    if (in_pos >= in_text.size() || in_text[in_pos] != ' ')
        reader_fail("expected a single blank, found " + reader_describe(in_pos));
    in_pos++;
}

inline void read_eoln() {
    if (in_pos >= in_text.size() || in_text[in_pos] != '\n')
        reader_fail("expected end of line, found " + reader_describe(in_pos));
    in_pos++;
    in_line++;
}

inline void read_eof() {
    if (in_pos != in_text.size())
        reader_fail("expected end of file, found " + reader_describe(in_pos));
}

inline bool all_digits(const std::string &t, size_t from) {
    if (t.size() <= from)
        return false;
    for (size_t i = from; i < t.size(); i++)
        if (t[i] < '0' || t[i] > '9')
            return false;
    return true;
}

// A decimal integer in [lo, hi]: optional '-', digits, no leading zeros,
// no "-0".
inline long long read_int(const char *name, long long lo, long long hi) {
    std::string t = reader_token(name);
    bool negative = t[0] == '-';
    if (!all_digits(t, negative ? 1 : 0))
        reader_fail(std::string(name) + " = " + reader_shown(t) + " is not an integer");
    std::string digits = t.substr(negative ? 1 : 0);
    if ((digits.size() > 1 && digits[0] == '0') || (negative && digits == "0"))
        reader_fail(std::string(name) + " = " + reader_shown(t) + " is not in canonical form");
    // Beyond 19 digits the value is outside every 64-bit bound.
    bool inside = digits.size() <= 19;
    long long v = 0;
    if (inside) {
        unsigned long long u = std::stoull(digits);
        unsigned long long limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
        inside = u <= limit;
        v = negative ? (long long)(0 - u) : (long long)u;
    }
    if (!inside || v < lo || v > hi)
        reader_fail(std::string(name) + " = " + reader_shown(t) + " violates [" +
                    std::to_string(lo) + ", " + std::to_string(hi) + "]");
    return v;
}

// A string of decimal digits of min_len to max_len characters; with
// no_leading_zero, a first digit '0' is refused (so is the number 0).
inline std::string read_digits(const char *name, size_t min_len, size_t max_len,
                               bool no_leading_zero) {
    std::string t = reader_token(name);
    if (!all_digits(t, 0))
        reader_fail(std::string(name) + " = " + reader_shown(t) + " is not a string of digits");
    if (t.size() < min_len || t.size() > max_len)
        reader_fail("length of " + std::string(name) + " = " + std::to_string(t.size()) +
                    " violates [" + std::to_string(min_len) + ", " + std::to_string(max_len) + "]");
    if (no_leading_zero && t[0] == '0')
        reader_fail(std::string(name) + " = " + reader_shown(t) + " has a leading zero");
    return t;
}

[[noreturn]] inline void reader_usage(const std::string &message) {
    std::string line = "validator: " + message +
                       "\nusage: validator [--group NAME] [--testset NAME] < test\n";
    fwrite(line.data(), 1, line.size(), stderr);
    exit(2);
}

// The group a validator checks, from `--group NAME`; the base contract
// when absent. `--testset NAME` (passed by Polygon) is accepted and ignored.
// Anything else on the command line, an option without its value, an
// option given twice or an unknown group stops the validator with status 2.
inline std::string reader_group(int argc, char **argv, std::initializer_list<const char *> known) {
    std::string group, testset;
    bool has_group = false, has_testset = false;
    for (int i = 1; i < argc; i++) {
        std::string option = argv[i];
        bool *seen = option == "--group" ? &has_group : option == "--testset" ? &has_testset
                                                                               : nullptr;
        if (!seen)
            reader_usage("unknown argument " + escaped(option));
        if (*seen)
            reader_usage(option + " given twice");
        if (i + 1 == argc)
            reader_usage(option + " needs a value");
        *seen = true;
        (option == "--group" ? group : testset) = argv[++i];
    }
    if (!has_group)
        return group;
    for (const char *k : known)
        if (group == k)
            return group;
    reader_usage("unknown group " + escaped(group));
}
