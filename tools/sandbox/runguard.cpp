// runguard: the first process of a run's sandbox. Bubblewrap starts it as
// PID 1 of the run's PID namespace; it starts the program as its child under
// the run's limits, reaps every process of the run, measures all of them
// together while they run (CPU time, memory, processes), stops the run at a
// limit, and writes one report line on a file descriptor of the judge:
//
//   cpu=SECONDS wall=SECONDS memory_kb=KIB tasks=N status=exited:N|signaled:N
//   limit=none|cpu|wall|memory
//
// (one line, fields separated by one blank, in this order), or
// "error=TEXT" when the run could not start. CPU time is the program's and
// its descendants', never the guard's own.
//
//   runguard --report-fd N --exec-fd N --cpu SECONDS --wall SECONDS
//            --memory-kb KIB --processes N --file-size BYTES
//            --folder DIR --input NAME -- ARGV0 [ARG...]
//
// The program is the executable open on --exec-fd (the judge opens it, so no
// path of the judge need be reachable from the run); its folder is DIR,
// whose files count in its memory, except the input NAME the judge put there.
#include <dirent.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

extern "C" char **environ;

namespace {

const int SAMPLE_MS = 10;          // between two looks at the run
const long FOLDER_ENTRIES = 10000;  // at most this many files are counted in the folder

struct Options {
    int report_fd = -1;
    int exec_fd = -1;
    double cpu = 1;
    double wall = 3;
    long long memory_kb = 256 << 10;
    long processes = 16;
    long long file_size = 64 << 20;
    std::string folder = ".";
    std::string input;
    std::vector<char *> argv;
};

int report_fd = -1;

[[noreturn]] void fail(const std::string &what) {
    std::string line = "error=" + what + "\n";
    if (report_fd >= 0 && write(report_fd, line.data(), line.size()) < 0) {
    }
    _exit(1);
}

[[noreturn]] void fail_errno(const std::string &what) { fail(what + ": " + strerror(errno)); }

Options parse(int argc, char **argv) {
    Options o;
    int i = 1;
    auto value = [&](const char *name) -> const char * {
        if (i + 1 >= argc)
            fail(std::string("missing value of ") + name);
        return argv[++i];
    };
    for (; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--") {
            i++;
            break;
        }
        if (a == "--report-fd")
            o.report_fd = report_fd = atoi(value("--report-fd"));
        else if (a == "--exec-fd")
            o.exec_fd = atoi(value("--exec-fd"));
        else if (a == "--cpu")
            o.cpu = atof(value("--cpu"));
        else if (a == "--wall")
            o.wall = atof(value("--wall"));
        else if (a == "--memory-kb")
            o.memory_kb = atoll(value("--memory-kb"));
        else if (a == "--processes")
            o.processes = atol(value("--processes"));
        else if (a == "--file-size")
            o.file_size = atoll(value("--file-size"));
        else if (a == "--folder")
            o.folder = value("--folder");
        else if (a == "--input")
            o.input = value("--input");
        else
            fail("unknown option " + a);
    }
    for (; i < argc; i++)
        o.argv.push_back(argv[i]);
    o.argv.push_back(nullptr);
    if (o.argv.size() < 2 || o.exec_fd < 0)
        fail("no program");
    return o;
}

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// ------------------------------------------------------------ the program

// Refused to the program: the keyrings, tracing other processes, and new
// user namespaces (clone3 says it does not exist, so the C library falls
// back to clone, whose flags can be looked at). Other ABIs of the machine
// (32-bit calls on a 64-bit kernel) are refused altogether.
void install_filter() {
#if defined(__x86_64__)
    const unsigned arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    const unsigned arch = AUDIT_ARCH_AARCH64;
#else
#error "the run guard's filter knows x86-64 and AArch64"
#endif
    const unsigned errno_eperm = SECCOMP_RET_ERRNO | EPERM;
    const unsigned errno_enosys = SECCOMP_RET_ERRNO | ENOSYS;
    std::vector<sock_filter> f;
    auto stmt = [&](unsigned short code, unsigned k) { f.push_back(BPF_STMT(code, k)); };
    auto jump = [&](unsigned short code, unsigned k, unsigned char t, unsigned char e) {
        f.push_back(BPF_JUMP(code, k, t, e));
    };
    stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch));
    jump(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0);
    stmt(BPF_RET | BPF_K, errno_eperm);
    stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr));
#if defined(__x86_64__)
    jump(BPF_JMP | BPF_JGE | BPF_K, 0x40000000, 0, 1);  // the x32 ABI
    stmt(BPF_RET | BPF_K, errno_eperm);
#endif
    for (long nr : {SYS_keyctl, SYS_add_key, SYS_request_key, SYS_ptrace, SYS_process_vm_readv,
                    SYS_process_vm_writev}) {
        jump(BPF_JMP | BPF_JEQ | BPF_K, (unsigned)nr, 0, 1);
        stmt(BPF_RET | BPF_K, errno_eperm);
    }
    jump(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone3, 0, 1);
    stmt(BPF_RET | BPF_K, errno_enosys);
    for (long nr : {SYS_clone, SYS_unshare}) {
        // The flags are the first argument of both.
        jump(BPF_JMP | BPF_JEQ | BPF_K, (unsigned)nr, 0, 3);
        stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0]));
        jump(BPF_JMP | BPF_JSET | BPF_K, CLONE_NEWUSER, 0, 1);
        stmt(BPF_RET | BPF_K, errno_eperm);
        stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr));
    }
    stmt(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    sock_fprog program = {(unsigned short)f.size(), f.data()};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0)
        fail_errno("seccomp");
}

void limit(int which, rlim_t soft, rlim_t hard) {
    rlimit r = {soft, hard};
    if (setrlimit(which, &r) != 0)
        fail_errno("setrlimit");
}

// In the child: the limits, a clean set of descriptors and signals, the
// filter, then the program. An error goes to the guard through failed_fd.
[[noreturn]] void start_program(const Options &o, int failed_fd) {
    rlim_t soft = (rlim_t)std::ceil(o.cpu);
    // At the soft CPU limit a process gets SIGXCPU; the hard one is a backstop.
    limit(RLIMIT_CPU, soft, soft + 1);
    limit(RLIMIT_FSIZE, o.file_size + 1, o.file_size + 1);
    limit(RLIMIT_CORE, 0, 0);
    // Counted per user in the run's own user namespace: the guard and the
    // run's processes and threads, nothing else.
    limit(RLIMIT_NPROC, o.processes, o.processes);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int fd = 3; fd < 1024; fd++)
        if (fd != o.exec_fd && fd != failed_fd)
            close(fd);
    fcntl(o.exec_fd, F_SETFD, FD_CLOEXEC);
    install_filter();
    syscall(SYS_execveat, o.exec_fd, "", o.argv.data(), environ, AT_EMPTY_PATH);
    int e = errno;
    if (write(failed_fd, &e, sizeof e) < 0) {
    }
    _exit(127);
}

// ------------------------------------------------------------ measuring

bool read_file(const std::string &path, std::string &text) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    text.clear();
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, n);
    close(fd);
    return true;
}

long long field_kb(const std::string &text, const char *name) {
    size_t at = text.find(name);
    return at == std::string::npos ? 0 : atoll(text.c_str() + at + strlen(name));
}

struct Sample {
    double cpu = 0;          // of the live processes, and of the children they reaped
    long long memory_kb = 0;
    long tasks = 0;
};

// Memory a process holds outside its resident pages: what sits in its pipes
// and in memory files it does not map (each counted once for the run).
void held_by_descriptors(const std::string &proc, std::set<ino_t> &seen, long long &bytes) {
    DIR *fds = opendir((proc + "/fd").c_str());
    if (!fds)
        return;
    std::vector<std::pair<ino_t, std::string>> files;
    bool has_memory_file = false;
    while (dirent *e = readdir(fds)) {
        if (e->d_name[0] == '.')
            continue;
        std::string path = proc + "/fd/" + e->d_name;
        char target[256];
        ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        target[n] = 0;
        struct stat st;
        if (strncmp(target, "pipe:", 5) == 0) {
            if (stat(path.c_str(), &st) != 0 || !seen.insert(st.st_ino).second)
                continue;
            int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            int queued = 0;
            if (fd >= 0 && ioctl(fd, FIONREAD, &queued) == 0)
                bytes += (queued + 4095) / 4096 * 4096;
            if (fd >= 0)
                close(fd);
        } else if (strncmp(target, "/memfd:", 7) == 0 || strstr(target, "(deleted)")) {
            if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                files.push_back({st.st_ino, path});
                has_memory_file = true;
            }
        }
    }
    closedir(fds);
    if (!has_memory_file)
        return;
    // A mapped memory file is in the process's resident pages already.
    std::string maps;
    std::set<ino_t> mapped;
    if (read_file(proc + "/maps", maps)) {
        size_t start = 0;
        while (start < maps.size()) {
            size_t end = maps.find('\n', start);
            if (end == std::string::npos)
                end = maps.size();
            unsigned long long inode = 0;
            char skip[64];
            if (sscanf(maps.c_str() + start, "%63s %63s %63s %63s %llu", skip, skip, skip, skip,
                       &inode) == 5 && inode)
                mapped.insert(inode);
            start = end + 1;
        }
    }
    for (auto &[inode, path] : files) {
        struct stat st;
        if (!mapped.count(inode) && seen.insert(inode).second && stat(path.c_str(), &st) == 0)
            bytes += (long long)st.st_blocks * 512;
    }
}

// System V shared memory of the run's own IPC namespace that no process
// maps (mapped segments are in the resident pages).
long long unmapped_shared_memory_kb() {
    std::string text;
    if (!read_file("/proc/sysvipc/shm", text))
        return 0;
    long long kb = 0;
    size_t start = text.find('\n');
    while (start != std::string::npos && start + 1 < text.size()) {
        const char *line = text.c_str() + start + 1;
        long long fields[16] = {0};
        int got = sscanf(line, "%lld %lld %lld %lld %lld %lld %lld %lld %lld %lld %lld %lld %lld %lld %lld %lld",
                         &fields[0], &fields[1], &fields[2], &fields[3], &fields[4], &fields[5],
                         &fields[6], &fields[7], &fields[8], &fields[9], &fields[10], &fields[11],
                         &fields[12], &fields[13], &fields[14], &fields[15]);
        // key shmid perms size cpid lpid nattch uid gid cuid cgid atime dtime ctime rss swap
        if (got >= 15 && fields[6] == 0)
            kb += fields[14] / 1024;
        start = text.find('\n', start + 1);
    }
    return kb;
}

long long folder_kb(const std::string &folder, const std::string &skip, long &budget) {
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return 0;
    long long kb = 0;
    while (dirent *e = readdir(dir)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        if (--budget < 0)
            break;
        std::string path = folder + "/" + e->d_name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || path == skip)
            continue;
        kb += (long long)st.st_blocks / 2;
        if (S_ISDIR(st.st_mode))
            kb += folder_kb(path, skip, budget);
    }
    closedir(dir);
    return kb;
}

Sample sample(const Options &o) {
    Sample s;
    static const long ticks = sysconf(_SC_CLK_TCK);
    DIR *proc = opendir("/proc");
    if (!proc)
        fail_errno("/proc");
    std::set<ino_t> seen;
    long long held = 0;
    std::string text;
    while (dirent *e = readdir(proc)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9' || strcmp(e->d_name, "1") == 0)
            continue;
        std::string path = std::string("/proc/") + e->d_name;
        if (!read_file(path + "/stat", text))
            continue;
        size_t close_paren = text.rfind(')');
        if (close_paren == std::string::npos)
            continue;
        // Fields from the state on (field 3): utime is 14, stime 15, cutime
        // 16, cstime 17, num_threads 20.
        std::vector<long long> v;
        const char *p = text.c_str() + close_paren + 2;
        while (*p) {
            while (*p == ' ')
                p++;
            v.push_back(atoll(p));
            while (*p && *p != ' ')
                p++;
        }
        if (v.size() < 18)
            continue;
        s.cpu += double(v[11] + v[12] + v[13] + v[14]) / ticks;
        s.tasks += v[17];
        if (read_file(path + "/smaps_rollup", text))
            s.memory_kb += field_kb(text, "\nPss:");
        held_by_descriptors(path, seen, held);
    }
    closedir(proc);
    long budget = FOLDER_ENTRIES;
    s.memory_kb += held / 1024 + unmapped_shared_memory_kb() +
                   folder_kb(o.folder, o.folder + "/" + o.input, budget);
    return s;
}

std::string status_text(int status) {
    if (WIFSIGNALED(status))
        return "signaled:" + std::to_string(WTERMSIG(status));
    return "exited:" + std::to_string(WEXITSTATUS(status));
}

}  // namespace

int main(int argc, char **argv) {
    Options o = parse(argc, argv);
    if (getpid() != 1)
        fail("not the first process of a PID namespace");
    // Neither traced nor read through /proc by the run's processes, though
    // they share its user.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    // A session keyring of the run's own, empty: none of the judge's keys.
    syscall(SYS_keyctl, 1 /* KEYCTL_JOIN_SESSION_KEYRING */, nullptr);
    if (fcntl(o.report_fd, F_SETFD, FD_CLOEXEC) != 0)
        fail_errno("report descriptor");

    sigset_t child_signal;
    sigemptyset(&child_signal);
    sigaddset(&child_signal, SIGCHLD);
    sigprocmask(SIG_BLOCK, &child_signal, nullptr);
    int signal_fd = signalfd(-1, &child_signal, SFD_CLOEXEC | SFD_NONBLOCK);
    int failed[2];
    if (signal_fd < 0 || pipe2(failed, O_CLOEXEC) != 0)
        fail_errno("set-up");

    double started = now();
    pid_t program = fork();
    if (program < 0)
        fail_errno("fork");
    if (program == 0)
        start_program(o, failed[1]);
    close(failed[1]);
    int exec_errno = 0;
    if (read(failed[0], &exec_errno, sizeof exec_errno) == (ssize_t)sizeof exec_errno) {
        errno = exec_errno;
        fail_errno("exec");
    }
    close(failed[0]);
    close(o.exec_fd);

    int program_status = 0;
    bool program_ended = false;
    const char *stopped = "none";
    long long peak_kb = 0;
    long peak_tasks = 1;
    auto stop = [&](const char *why) {
        if (strcmp(stopped, "none") == 0)
            stopped = why;
        kill(-1, SIGKILL);  // as PID 1 of the namespace: every process of the run
    };
    while (!program_ended) {
        double wait_ms = SAMPLE_MS;
        double left = started + o.wall - now();
        if (left * 1000 < wait_ms)
            wait_ms = left > 0 ? left * 1000 : 0;
        pollfd ready = {signal_fd, POLLIN, 0};
        poll(&ready, 1, (int)std::ceil(wait_ms));
        signalfd_siginfo info;
        while (read(signal_fd, &info, sizeof info) > 0) {
        }
        int status;
        pid_t pid;
        while ((pid = waitpid(-1, &status, WNOHANG)) > 0)
            if (pid == program) {
                program_status = status;
                program_ended = true;
            }
        if (program_ended)
            break;
        Sample s = sample(o);
        rusage reaped;
        getrusage(RUSAGE_CHILDREN, &reaped);
        double cpu = s.cpu + reaped.ru_utime.tv_sec + reaped.ru_utime.tv_usec / 1e6 +
                     reaped.ru_stime.tv_sec + reaped.ru_stime.tv_usec / 1e6;
        peak_kb = std::max(peak_kb, s.memory_kb);
        peak_tasks = std::max(peak_tasks, s.tasks + 1);
        if (cpu > o.cpu)
            stop("cpu");
        else if (s.memory_kb > o.memory_kb)
            stop("memory");
        else if (now() - started >= o.wall)
            stop("wall");
    }
    double wall = now() - started;
    // Whatever the program left behind ends with it.
    for (;;) {
        kill(-1, SIGKILL);
        int status;
        if (waitpid(-1, &status, 0) < 0 && errno == ECHILD)
            break;
    }
    rusage all;
    getrusage(RUSAGE_CHILDREN, &all);
    double cpu = all.ru_utime.tv_sec + all.ru_utime.tv_usec / 1e6 + all.ru_stime.tv_sec +
                 all.ru_stime.tv_usec / 1e6;
    long budget = FOLDER_ENTRIES;
    // The largest process at its largest, with the files the run left.
    long long end_kb = all.ru_maxrss + folder_kb(o.folder, o.folder + "/" + o.input, budget);
    peak_kb = std::max(peak_kb, end_kb);
    if (strcmp(stopped, "none") == 0) {
        if (cpu > o.cpu)
            stopped = "cpu";
        else if (peak_kb > o.memory_kb)
            stopped = "memory";
    }
    char line[256];
    int n = snprintf(line, sizeof line,
                     "cpu=%.6f wall=%.6f memory_kb=%lld tasks=%ld status=%s limit=%s\n", cpu, wall,
                     peak_kb, peak_tasks, status_text(program_status).c_str(), stopped);
    if (write(o.report_fd, line, n) != n)
        return 1;
    return 0;
}
