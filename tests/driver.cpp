#include "driver.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

std::string read_file(const std::string &path, bool *found = nullptr) {
    std::ifstream in(path, std::ios::binary);
    if (found)
        *found = bool(in);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string make_temp_dir() {
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/run.XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
    return pattern;
}

void remove_tree(const std::string &dir) {
    std::string command = "rm -rf '" + dir + "'";
    if (std::system(command.c_str()) != 0)
        ADD_FAILURE() << "cannot remove " << dir;
}

std::string printable(const std::string &bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        if (c == '\n')
            text += "\\n";
        else if (c == '\\')
            text += "\\\\";
        else if (c < 32 || c > 126) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            text += hex;
        } else
            text += char(c);
    }
    return text.size() > 400 ? text.substr(0, 400) + "..." : text;
}

}  // namespace

std::string binary_path(const std::string &program) {
    if (program.find('/') != std::string::npos)
        return program;
    return std::string(BIN_DIR) + "/" + program;
}

run_result run_program(const std::string &program, const std::string &problem,
                       const std::optional<std::string> &input, const run_options &options) {
    std::string base = make_temp_dir();
    std::string dir = base + "/run";
    if (mkdir(dir.c_str(), 0700) != 0)
        throw std::runtime_error("mkdir " + dir);
    if (input)
        write_file(dir + "/" + problem + ".in", *input);
    std::string err_path = base + "/stderr";
    std::string path = binary_path(program);

    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork");
    if (pid == 0) {
        int null_in = open("/dev/null", O_RDONLY);
        int null_out = open("/dev/null", O_WRONLY);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (null_in < 0 || null_out < 0 || err < 0 || chdir(dir.c_str()) != 0)
            _exit(126);
        dup2(null_in, 0);
        dup2(null_out, 1);
        dup2(err, 2);
        if (options.stack_bytes > 0) {
            rlimit limit{rlim_t(options.stack_bytes), rlim_t(options.stack_bytes)};
            setrlimit(RLIMIT_STACK, &limit);
        }
        if (options.address_bytes > 0) {
            rlimit limit{rlim_t(options.address_bytes), rlim_t(options.address_bytes)};
            setrlimit(RLIMIT_AS, &limit);
        }
        rlimit cpu{rlim_t(options.cpu_seconds), rlim_t(options.cpu_seconds)};
        setrlimit(RLIMIT_CPU, &cpu);
        execl(path.c_str(), path.c_str(), (char *)nullptr);
        _exit(127);
    }
    int wstatus = 0;
    rusage usage{};
    while (wait4(pid, &wstatus, 0, &usage) < 0) {
        if (errno != EINTR)
            throw std::runtime_error("waitpid");
    }

    run_result r;
    r.exited = WIFEXITED(wstatus);
    r.status = r.exited ? WEXITSTATUS(wstatus) : -1;
    r.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    r.max_rss_kb = usage.ru_maxrss;
    r.cpu_seconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                    (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    r.output = read_file(dir + "/" + problem + ".out", &r.has_output);
    r.err = read_file(err_path);
    remove_tree(base);
    if (r.exited && r.status == 127)
        ADD_FAILURE() << "cannot run " << path;
    return r;
}

std::string describe(const run_result &r) {
    std::ostringstream text;
    if (r.exited)
        text << "exit " << r.status;
    else
        text << "signal " << r.signal;
    text << ", output " << (r.has_output ? "\"" + printable(r.output) + "\"" : "missing");
    text << ", stderr \"" << printable(r.err) << "\"";
    return text.str();
}

::testing::AssertionResult finished_with(const run_result &r, const std::string &output) {
    if (r.exited && r.status == 0 && r.has_output && r.output == output)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "expected exit 0 and output \"" << printable(output) << "\", got " << describe(r);
}

::testing::AssertionResult stopped_at(const run_result &r, const std::string &expr,
                                      bool output_opened) {
    std::string quoted = "`" + expr + "' failed";
    bool abnormal = !r.exited || r.status != 0;
    bool output_right = output_opened ? r.has_output && r.output.empty() : !r.has_output;
    if (abnormal && output_right && r.err.find(quoted) != std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected a failed assertion on " << expr
                                         << (output_opened ? " with an empty output file" : " before the output file")
                                         << ", got " << describe(r);
}

long long pick(std::mt19937_64 &rng, long long lo, long long hi) {
    unsigned long long span = (unsigned long long)hi - (unsigned long long)lo + 1;
    unsigned long long v = rng();
    return (long long)((unsigned long long)lo + (span == 0 ? v : v % span));
}

bool sanitized_build() {
#ifdef SANITIZED_BUILD
    return true;
#else
    return false;
#endif
}
