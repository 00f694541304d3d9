// args.h: the command line of a generator: a mode, then name=value arguments
// (`generator path n=100000 seed=3`). Unknown names stop the generator, so a
// misspelt plan line cannot silently produce a default test.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include "binary.h"

inline std::string arg_mode;
inline std::map<std::string, std::string> arg_values;
inline std::set<std::string> arg_used;

[[noreturn]] inline void arg_fail(const std::string &message) {
    fprintf(stderr, "generator: %s\n", message.c_str());
    exit(2);
}

inline void arg_parse(int argc, char **argv) {
    if (argc < 2)
        arg_fail("usage: generator MODE name=value ...");
    arg_mode = argv[1];
    for (int i = 2; i < argc; i++) {
        std::string a = argv[i];
        size_t eq = a.find('=');
        if (eq == std::string::npos || eq == 0)
            arg_fail("argument " + a + " is not name=value");
        arg_values[a.substr(0, eq)] = a.substr(eq + 1);
    }
}

inline bool arg_has(const std::string &name) {
    arg_used.insert(name);
    return arg_values.count(name) > 0;
}

inline long long arg_int(const std::string &name, long long fallback) {
    if (!arg_has(name))
        return fallback;
    const std::string &text = arg_values[name];
    char *end = nullptr;
    errno = 0;
    long long v = strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0')
        arg_fail(name + "=" + text + " is not an integer");
    if (errno == ERANGE)
        arg_fail(name + "=" + text + " is out of the 64-bit range");
    return v;
}

// The value of name, or fallback when it is not given; a given value must
// lie in [lo, hi], or the generator stops naming the argument and its range:
// `argument n = 0 violates [1, 100000]`.
inline long long arg_int(const std::string &name, long long fallback, long long lo,
                         long long hi) {
    if (!arg_has(name))
        return fallback;
    long long v = arg_int(name, fallback);
    if (v < lo || v > hi)
        arg_fail("argument " + name + " = " + std::to_string(v) + " violates [" +
                 std::to_string(lo) + ", " + std::to_string(hi) + "]");
    return v;
}

inline std::string arg_text(const std::string &name, const std::string &fallback) {
    return arg_has(name) ? arg_values[name] : fallback;
}

// Call after every argument has been asked for.
inline void arg_finish() {
    for (const auto &kv : arg_values)
        if (!arg_used.count(kv.first))
            arg_fail("unknown argument " + kv.first + " for mode " + arg_mode);
}
