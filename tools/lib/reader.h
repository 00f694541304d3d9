// reader.h: strict reader of one test in canonical form for validators:
// single blanks between the fields of a line, "\n" at every line end,
// nothing else. The first violation stops the validator with exit status
// INVALID_EXIT and one message naming the line, the field's position on it
// (counted from 1), its name and the bound:
//   line 3, field 2: r = 10001 violates [0, 10000]
// A missing separator or line end is named by the field it should follow
// ("line 2, after field 3: expected end of line, found a blank"); what is
// found where a field would start, by that field ("line 5, field 1:
// expected end of file, found '7'"). A validator's own check (reader_fail)
// names the line alone, reader_fail_field the field last read.
// A valid test ends with status VALID_EXIT; a wrong command line with 2.
// Both statuses can be set when compiling, for systems with other
// conventions: -DVALID_EXIT=42 -DINVALID_EXIT=43. Messages show every byte
// outside printable ASCII escaped (a CR as \r, a NUL as \0, others \xHH).
//
// Every field read with a range (read_int, and read_digits for the length
// of a digit string) is remembered by its name. testlib's options:
//   --testOverviewLogFileName FILE   testlib's overview log, as testlib
//     0.9.21 writes it, for a valid and an invalid test alike: a line per
//     field in the order of the names' bytes, each read's hits of its bounds,
//     fields whose name holds a digit or a control character left out:
//       "length of l": min-value-hit
//       "n":
//       "r": min-value-hit max-value-hit
//   --testMarkupFileName FILE        for a valid test, testlib's markup of
//     a test without test cases: "MU\xF3\x01", then the test with each '\\'
//     and '!' escaped by a '\\'
//   --testCase N, --testCaseFileName FILE   accepted (N in [1, 1073741822]);
//     a test without test cases has none to write
//   --testset NAME (not empty), accepted and ignored; --group NAME
// and one of the project's own, the coverage of the matrix:
//   --boundsLogFileName FILE         for a valid test, a line per field in
//     the order first read: the smallest and largest value read, the widest
//     range allowed, and whether the smallest or largest equals its end:
//       "n": min=5 max=5 range=[1, 100000]
//       "length of l": min=1 max=3 range=[1, 100009] min-value-hit
// FILE "stdout" and "stderr" name those streams, as in testlib. A wrong
// command line, or a log that cannot be written, ends the validator with
// USAGE_EXIT (2; testlib's 3, -DUSAGE_EXIT=3, in the Polygon export).
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>
#include "binary.h"
#include "escape.h"

#ifndef VALID_EXIT
#define VALID_EXIT 0
#endif
#ifndef INVALID_EXIT
#define INVALID_EXIT 1
#endif
#ifndef USAGE_EXIT
#define USAGE_EXIT 2
#endif

inline std::string in_text;
inline size_t in_pos;
// A file read as a stream instead (a checker's program output): in_text
// holds the part not yet read, refilled a block at a time and cut at the
// front as reading goes on, so memory stays bounded whatever the file's
// size. Tabs, carriage returns, vertical tabs and form feeds read as blanks
// when in_stream_blanks is set; a read error ends the stream and sets
// in_stream_error.
inline FILE *in_stream = nullptr;
inline bool in_stream_blanks = false;
inline int in_stream_error = 0;
// The longest token read from a stream; a longer one is refused as a broken
// form. testlib's is 32 MiB; this one keeps a checker's memory bounded.
const size_t READER_STREAM_TOKEN = size_t(8) << 20;

// Whether in_text has a byte at pos, reading on from the stream if needed.
// The block is static: called for every byte, the function keeps no large
// frame (which a sanitizer's build would poison on every call).
inline bool reader_has(size_t pos) {
    while (pos >= in_text.size() && in_stream) {
        static char block[1 << 16];
        size_t got = fread(block, 1, sizeof block, in_stream);
        if (got == 0) {
            if (ferror(in_stream))
                in_stream_error = errno ? errno : EIO;
            in_stream = nullptr;
            break;
        }
        if (in_stream_blanks)
            for (size_t i = 0; i < got; i++)
                if (block[i] == '\t' || block[i] == '\r' || block[i] == '\v' || block[i] == '\f')
                    block[i] = ' ';
        in_text.append(block, got);
    }
    return pos < in_text.size();
}

// Drops what a stream's reading has gone past.
inline void reader_compact() {
    if (in_stream && in_pos >= (size_t(1) << 20)) {
        in_text.erase(0, in_pos);
        in_pos = 0;
    }
}
inline int in_line = 1;
// The fields begun on the current line, the last one being read or read;
// whether the reader stands right after that field (no separator read since).
// Counted as the reader goes, so a stream's compaction does not change them.
inline unsigned long long in_field = 0;
inline bool in_after_field = false;
inline bool reader_failed = false;

// What was read of one field: values in [least, most], bounds [lo, hi];
// whether some read's value equalled that read's lower or upper bound.
struct ReadField {
    std::string name;
    long long least, most, lo, hi;
    bool lo_hit, hi_hit;
};
inline std::vector<ReadField> read_fields;

inline void reader_note(const std::string &name, long long value, long long lo, long long hi) {
    for (ReadField &f : read_fields)
        if (f.name == name) {
            f.least = std::min(f.least, value);
            f.most = std::max(f.most, value);
            f.lo = std::min(f.lo, lo);
            f.hi = std::max(f.hi, hi);
            f.lo_hit = f.lo_hit || value == lo;
            f.hi_hit = f.hi_hit || value == hi;
            return;
        }
    read_fields.push_back({name, value, value, lo, hi, value == lo, value == hi});
}

// testlib's overview log (its getBoundsHitLog).
inline std::string reader_testlib_overview() {
    std::vector<const ReadField *> fields;
    for (const ReadField &f : read_fields)
        if (std::none_of(f.name.begin(), f.name.end(), [](char c) {
                return (c >= '0' && c <= '9') || (unsigned char)c < ' ';
            }))
            fields.push_back(&f);
    std::sort(fields.begin(), fields.end(),
              [](const ReadField *a, const ReadField *b) { return a->name < b->name; });
    std::string text;
    for (const ReadField *f : fields)
        text += "\"" + f->name + "\":" + (f->lo_hit ? " min-value-hit" : "") +
                (f->hi_hit ? " max-value-hit" : "") + "\n";
    return text;
}

// The project's bounds log: the values and ranges besides the hits.
inline std::string reader_bounds_log() {
    std::string text;
    for (const ReadField &f : read_fields) {
        text += "\"" + f.name + "\": min=" + std::to_string(f.least) + " max=" +
                std::to_string(f.most) + " range=[" + std::to_string(f.lo) + ", " +
                std::to_string(f.hi) + "]";
        if (f.least == f.lo)
            text += " min-value-hit";
        if (f.most == f.hi)
            text += " max-value-hit";
        text += "\n";
    }
    return text;
}
// A checker (tools/lib/checker.h) sets this: a violation is handed to it, with
// its message ("line L, field K: ..."), instead of ending the program.
inline void (*reader_fail_hook)(const std::string &message) = nullptr;

inline void reader_open() {
    in_text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    in_pos = 0;
    in_line = 1;
    in_field = 0;
    in_after_field = false;
}

// Set before a violation of the form (a missing or malformed token, a
// separator), not of a bound: a checker calls it a presentation error in the
// output, as testlib does.
inline bool reader_format_fault = false;

// Where a violation is: the line alone, the field being read (or last
// read), or the place after it where a separator or line end is due; at a
// line's start, or after a separator, that place is the next field's.
enum ReaderPlace { READER_LINE, READER_FIELD, READER_AFTER_FIELD };

inline std::string reader_place(ReaderPlace place) {
    std::string line = "line " + std::to_string(in_line);
    if (place == READER_LINE || (place == READER_FIELD && in_field == 0))
        return line;
    if (place == READER_AFTER_FIELD && !in_after_field)
        return line + ", field " + std::to_string(in_field + 1);
    return line + (place == READER_AFTER_FIELD ? ", after field " : ", field ") +
           std::to_string(in_field);
}

[[noreturn]] inline void reader_stop(ReaderPlace place, const std::string &message) {
    reader_failed = true;
    std::string line = reader_place(place) + ": " + message + "\n";
    if (reader_fail_hook)
        reader_fail_hook(line.substr(0, line.size() - 1));
    fwrite(line.data(), 1, line.size(), stderr);
    exit(INVALID_EXIT);
}

// A validator's own check: "line L: message".
[[noreturn]] inline void reader_fail(const std::string &message) {
    reader_stop(READER_LINE, message);
}

// A violation of the field last read on the line, a bound the reader or
// the validator's own check: "line L, field K: message" (the line alone
// before any field of it).
[[noreturn]] inline void reader_fail_field(const std::string &message) {
    reader_stop(READER_FIELD, message);
}

// The reader's violations of a field's form and of the separator or line
// end after a field.
[[noreturn]] inline void reader_fail_format(const std::string &message) {
    reader_format_fault = true;
    reader_stop(READER_FIELD, message);
}

[[noreturn]] inline void reader_fail_separator(const std::string &message) {
    reader_format_fault = true;
    reader_stop(READER_AFTER_FIELD, message);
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
    if (!reader_has(pos))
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
    reader_compact();
    in_field++;
    in_after_field = true;
    size_t start = in_pos;
    bool streamed = in_stream != nullptr;
    while (reader_has(in_pos) && in_text[in_pos] != ' ' && in_text[in_pos] != '\n') {
        in_pos++;
        if (streamed && in_pos - start > READER_STREAM_TOKEN)
            reader_fail_format(std::string("expected ") + name + ", found a token longer than " +
                               std::to_string(READER_STREAM_TOKEN) + " characters");
    }
    if (in_pos == start)
        reader_fail_format(std::string("expected ") + name + ", found " + reader_describe(start));
    return in_text.substr(start, in_pos - start);
}

inline void read_blank() {
    if (!reader_has(in_pos) || in_text[in_pos] != ' ')
        reader_fail_separator("expected a single blank, found " + reader_describe(in_pos));
    in_pos++;
    in_after_field = false;
}

inline void read_eoln() {
    if (!reader_has(in_pos) || in_text[in_pos] != '\n')
        reader_fail_separator("expected end of line, found " + reader_describe(in_pos));
    in_pos++;
    in_line++;
    in_field = 0;
    in_after_field = false;
}

inline void read_eof() {
    if (reader_has(in_pos))
        reader_fail_separator("expected end of file, found " + reader_describe(in_pos));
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
        reader_fail_format(std::string(name) + " = " + reader_shown(t) + " is not an integer");
    std::string digits = t.substr(negative ? 1 : 0);
    if ((digits.size() > 1 && digits[0] == '0') || (negative && digits == "0"))
        reader_fail_format(std::string(name) + " = " + reader_shown(t) + " is not in canonical form");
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
        reader_fail_field(std::string(name) + " = " + reader_shown(t) + " violates [" +
                          std::to_string(lo) + ", " + std::to_string(hi) + "]");
    reader_note(name, v, lo, hi);
    return v;
}

// A string of decimal digits of min_len to max_len characters; with
// no_leading_zero, a first digit '0' is refused (so is the number 0).
inline std::string read_digits(const char *name, size_t min_len, size_t max_len,
                               bool no_leading_zero) {
    std::string t = reader_token(name);
    if (!all_digits(t, 0))
        reader_fail_field(std::string(name) + " = " + reader_shown(t) +
                          " is not a string of digits");
    if (t.size() < min_len || t.size() > max_len)
        reader_fail_field("length of " + std::string(name) + " = " + std::to_string(t.size()) +
                          " violates [" + std::to_string(min_len) + ", " +
                          std::to_string(max_len) + "]");
    if (no_leading_zero && t[0] == '0')
        reader_fail_field(std::string(name) + " = " + reader_shown(t) + " has a leading zero");
    reader_note("length of " + std::string(name), (long long)t.size(), (long long)min_len,
                (long long)max_len);
    return t;
}

[[noreturn]] inline void reader_usage(const std::string &message) {
    reader_failed = true;
    std::string line = "validator: " + message +
                       "\nusage: validator [--group NAME] [--testset NAME] "
                       "[--testOverviewLogFileName FILE] [--testMarkupFileName FILE] "
                       "[--testCase N] [--testCaseFileName FILE] [--boundsLogFileName FILE] "
                       "< test\n";
    fwrite(line.data(), 1, line.size(), stderr);
    exit(USAGE_EXIT);
}

// The logs asked for: testlib's overview, testlib's markup, the bounds.
inline std::string overview_path, markup_path, bounds_path;

// Writes text to a log; "stdout" and "stderr" name those streams. A log that
// cannot be written ends the validator with USAGE_EXIT.
inline void reader_write_log(const std::string &path, const std::string &text) {
    bool standard = path == "stdout" || path == "stderr";
    FILE *f = path == "stdout"   ? stdout
              : path == "stderr" ? stderr
                                 : fopen(path.c_str(), "wb");
    bool written = f && fwrite(text.data(), 1, text.size(), f) == text.size() && fflush(f) == 0;
    if (f && !standard)
        written = fclose(f) == 0 && written;
    if (!written) {
        fprintf(stderr, "validator: cannot write %s\n", escaped(path).c_str());
        std::_Exit(USAGE_EXIT);
    }
}

// Writes the logs asked for when the validator ends: testlib's overview
// whatever the test, the others for a valid test only.
inline void reader_write_logs() {
    if (!overview_path.empty())
        reader_write_log(overview_path, reader_testlib_overview());
    if (reader_failed)
        return;
    if (!bounds_path.empty())
        reader_write_log(bounds_path, reader_bounds_log());
    if (!markup_path.empty() && !in_text.empty()) {
        std::string markup = "MU\xF3\x01";
        for (char c : in_text) {
            if (c == '\\' || c == '!')
                markup += '\\';
            markup += c;
        }
        reader_write_log(markup_path, markup);
    }
}

// The group a validator checks, from `--group NAME`; the base contract
// when absent. The other options are testlib's and the bounds log (see
// above). Anything else on the command line, an option without its value,
// an option given twice or an unknown group stops the validator with
// USAGE_EXIT.
inline std::string reader_group(int argc, char **argv, std::initializer_list<const char *> known) {
    const char *options[] = {"--group",           "--testset",          "--testOverviewLogFileName",
                             "--testMarkupFileName", "--testCase",      "--testCaseFileName",
                             "--boundsLogFileName"};
    const int count = sizeof options / sizeof *options;
    std::string values[count];
    bool seen[count] = {};
    for (int i = 1; i < argc; i++) {
        std::string option = argv[i];
        int k = 0;
        while (k < count && option != options[k])
            k++;
        if (k == count)
            reader_usage("unknown argument " + escaped(option));
        if (seen[k])
            reader_usage(option + " given twice");
        if (i + 1 == argc)
            reader_usage(option + " needs a value");
        seen[k] = true;
        values[k] = argv[++i];
    }
    if (seen[1] && values[1].empty())
        reader_usage("--testset needs a name");
    for (int k : {2, 3, 5, 6})
        if (seen[k] && values[k].empty())
            reader_usage(std::string(options[k]) + " needs a file name");
    if (seen[4]) {
        const std::string &n = values[4];
        bool number = !n.empty() && n.size() <= 10 && all_digits(n, 0) && n[0] != '0' &&
                      std::stoll(n) <= 1073741822;
        if (!number)
            reader_usage("--testCase " + escaped(n) + " is not in [1, 1073741822]");
    }
    bool known_group = !seen[0];
    for (const char *k : known)
        known_group = known_group || values[0] == k;
    if (!known_group)
        reader_usage("unknown group " + escaped(values[0]));
    overview_path = values[2];
    markup_path = values[3];
    bounds_path = values[6];
    if (!overview_path.empty() || !markup_path.empty() || !bounds_path.empty())
        atexit(reader_write_logs);
    return values[0];
}
