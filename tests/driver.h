// driver.h: runs one built program as a judge would, in a fresh temporary
// directory holding only "<problem>.in", with no arguments and standard
// input empty, and collects what it left behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>

struct run_options {
    long stack_bytes = 0;    // RLIMIT_STACK (soft and hard) for the run; 0 keeps ours
    long address_bytes = 0;  // RLIMIT_AS for the run; 0 keeps ours
    int cpu_seconds = 120;   // a looping program is killed instead of hanging the suite
};

struct run_result {
    bool exited = false;   // ended through exit/return
    int status = -1;       // exit status when exited
    int signal = 0;        // terminating signal otherwise
    bool has_output = false;
    std::string output;    // bytes of "<problem>.out"
    std::string err;       // bytes written to standard error
    long max_rss_kb = 0;   // peak resident memory
    double cpu_seconds = 0;  // user and system time
};

// Path of a deliverable in the build's bin directory (a path with a '/' is
// taken as it is).
std::string binary_path(const std::string &program);

// Runs program with "<problem>.in" holding input; without input the directory
// is left empty.
run_result run_program(const std::string &program, const std::string &problem,
                       const std::optional<std::string> &input,
                       const run_options &options = {});

// Exit status 0 and an output file of exactly these bytes.
::testing::AssertionResult finished_with(const run_result &r, const std::string &output);

// Stopped by a failed assertion naming expr: abnormal end, expr quoted in the
// assertion message, and the output file present and empty (or, for a stop
// before the output file was opened, absent).
::testing::AssertionResult stopped_at(const run_result &r, const std::string &expr,
                                      bool output_opened = true);

// Text of a result for failure messages.
std::string describe(const run_result &r);

// Uniform integer in [lo, hi] from a generator whose sequence is fixed by the
// standard, so a printed seed reproduces a case anywhere.
long long pick(std::mt19937_64 &rng, long long lo, long long hi);

// True in the sanitizer build, where some limits (address space) cannot be
// tested.
bool sanitized_build();
