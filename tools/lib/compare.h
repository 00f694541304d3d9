// compare.h: the token comparison, the default checker's (compare.cpp puts
// it behind the front ends). A program's output agrees with the answer when
// both hold the same tokens in the same order, however they are
// separated (blanks, line ends, a final newline or none). Both files are read
// as streams, a byte at a time through stdio's buffer: memory stays a few
// hundred bytes whatever their sizes, since a token is compared while it is
// read and only its first and last characters are kept to be shown.
//   token 4: expected 1, found 0
#pragma once

#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include "binary.h"
#include "escape.h"

// A byte from a stream, without stdio's locking: Windows (MinGW) names it
// _getc_nolock.
#ifdef _WIN32
#define compare_getc _getc_nolock
#else
#define compare_getc getc_unlocked
#endif

enum CompareResult { SAME, DIFFERENT, LONG_TOKEN, NO_OUTPUT, NO_ANSWER };

// testlib's longest token (its maxTokenLength): a longer one in the output is
// a presentation error there, and LONG_TOKEN here.
const unsigned long long COMPARE_MAX_TOKEN = 32ull << 20;

inline bool compare_space(int c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f';
}

// One token as it is read: its length, its first HEAD bytes and its last
// TAIL bytes (a ring), enough to show it.
struct Token {
    static const size_t HEAD = 40, SHOWN_HEAD = 20, TAIL = 10;
    unsigned long long size = 0;
    std::string head;
    char tail[TAIL];

    void add(char c) {
        if (head.size() < HEAD)
            head += c;
        tail[size % TAIL] = c;
        size++;
    }

    std::string shown() const {
        if (size == 0)
            return "end of output";
        if (size <= HEAD)
            return escaped(head);
        std::string last;
        for (size_t i = 0; i < TAIL; i++)
            last += tail[(size + i) % TAIL];
        return escaped(head.substr(0, SHOWN_HEAD)) + "..." + escaped(last) + " (" +
               std::to_string(size) + " characters)";
    }
};

// One file read as a stream of tokens; a read error is remembered.
struct TokenStream {
    FILE *file = nullptr;
    int error = 0;

    // Opens path; on failure error holds the reason (EISDIR for a folder,
    // which Windows refuses to open at all).
    bool open(const char *path) {
        struct stat st;
        if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
            error = EISDIR;
            return false;
        }
        file = fopen(path, "rb");
        if (!file) {
            error = errno;
            return false;
        }
        return check_regular();
    }

    bool adopt(FILE *f) {
        file = f;
        return check_regular();
    }

    bool check_regular() {
        struct stat st;
        if (fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode)) {
            error = EISDIR;
            return false;
        }
        return true;
    }

    int get() {
        int c = compare_getc(file);
        if (c == EOF && ferror(file))
            error = errno ? errno : EIO;
        return c;
    }

    // Skips separators; returns the token's first byte or EOF.
    int start() {
        int c;
        do
            c = get();
        while (c != EOF && compare_space(c));
        return c;
    }
};

inline std::string compare_reason(int error) {
    if (error == ENOENT)
        return "no such file";
    if (error == EISDIR)
        return "a folder";
    return strerror(error);
}

// Compares the output with the answer token by token. message says what
// differs ("token 4: expected 1, found 0"), "ok, N tokens", or why one of
// the two could not be read.
inline CompareResult compare_streams(TokenStream &out, TokenStream &ans, std::string &message) {
    for (unsigned long long k = 1;; k++) {
        int a = ans.start(), o = out.start();
        Token want, got;
        bool same = true;
        while (a != EOF && !compare_space(a) && o != EOF && !compare_space(o)) {
            same = same && a == o;
            want.add(char(a));
            got.add(char(o));
            a = ans.get();
            o = out.get();
        }
        same = same && (a == EOF || compare_space(a)) && (o == EOF || compare_space(o));
        for (; a != EOF && !compare_space(a); a = ans.get())
            want.add(char(a));
        for (; o != EOF && !compare_space(o); o = out.get())
            got.add(char(o));
        if (ans.error) {
            message = "cannot read the answer: " + compare_reason(ans.error);
            return NO_ANSWER;
        }
        if (out.error) {
            message = "cannot read the output: " + compare_reason(out.error);
            return NO_OUTPUT;
        }
        if (got.size > COMPARE_MAX_TOKEN) {
            message = "token " + std::to_string(k) + ": " + got.shown() + " is longer than " +
                      std::to_string(COMPARE_MAX_TOKEN) + " characters";
            return LONG_TOKEN;
        }
        if (!same) {
            message = "token " + std::to_string(k) + ": expected " + want.shown() + ", found " +
                      got.shown();
            return DIFFERENT;
        }
        if (want.size == 0) {
            message = "ok, " + std::to_string(k - 1) + " tokens";
            return SAME;
        }
    }
}

// The comparison of two named files. The output missing, a folder or
// unreadable is the program's fault (NO_OUTPUT); the answer is the judge's.
inline CompareResult compare_files(const char *output, const char *answer, std::string &message) {
    TokenStream out, ans;
    if (!ans.open(answer)) {
        message = "cannot read the answer " + escaped(answer) + ": " + compare_reason(ans.error);
        if (ans.file)
            fclose(ans.file);
        return NO_ANSWER;
    }
    CompareResult result;
    if (!out.open(output)) {
        message = out.error == ENOENT ? "no output file"
                                      : "cannot read the output: " + compare_reason(out.error);
        if (out.file)
            fclose(out.file);
        result = NO_OUTPUT;
    } else {
        result = compare_streams(out, ans, message);
        fclose(out.file);
    }
    fclose(ans.file);
    return result;
}
