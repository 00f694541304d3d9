// reader.h: strict reader of one test in canonical form for validators:
// single blanks between the fields of a line, "\n" at every line end,
// nothing else. The first violation stops the validator with exit status 1
// and one message naming the line, the field and the bound:
//   line 3: r = 10001 violates [0, 10000]
#pragma once

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <string>

inline std::string in_text;
inline size_t in_pos;
inline int in_line = 1;

inline void reader_open() {
    in_text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    in_pos = 0;
    in_line = 1;
}

[[noreturn]] inline void reader_fail(const std::string &message) {
    fprintf(stderr, "line %d: %s\n", in_line, message.c_str());
    exit(1);
}

// A field's text as shown in messages: long numbers are cut.
inline std::string reader_shown(const std::string &text) {
    return text.size() <= 24 ? text : text.substr(0, 12) + "..." + text.substr(text.size() - 6) +
                                          " (" + std::to_string(text.size()) + " characters)";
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

// The group a validator checks, from `--group NAME`; the base contract
// when absent. Unknown groups stop the validator.
inline std::string reader_group(int argc, char **argv, std::initializer_list<const char *> known) {
    std::string group;
    for (int i = 1; i + 1 < argc; i++)
        if (std::string(argv[i]) == "--group")
            group = argv[i + 1];
    if (group.empty())
        return group;
    for (const char *k : known)
        if (group == k)
            return group;
    fprintf(stderr, "validator: unknown group %s\n", group.c_str());
    exit(2);
}
