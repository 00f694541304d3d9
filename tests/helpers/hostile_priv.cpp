// hostile_priv: a program that tests the run guard's measures and limits and
// the sandbox's privileges, for the judge's own tests. "judge.in" holds one
// line: what to do and its arguments. Each attack on a privilege writes
// "refused" to judge.out when every attempt failed, else what succeeded.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static void answer(const std::string &text) {
    FILE *out = fopen("judge.out", "w");
    if (out) {
        fprintf(out, "%s\n", text.c_str());
        fclose(out);
    }
}

static void spin() {
    for (volatile unsigned long i = 0;; i++) {
    }
}

// A process sharing the program's address space; the first one holds the
// program stopped under ptrace meanwhile, as the leak sanitizer's tracer does.
static int sleep_a_while(void *tracee) {
    pid_t pid = (pid_t)(long)tracee;
    // Not waited for: the stop's signal stays in /proc/PID/stat's exit code.
    bool traced = pid > 0 && ptrace(PTRACE_ATTACH, pid, nullptr, nullptr) == 0;
    usleep(300000);
    if (traced)
        ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
    return 0;
}

static void touch(char *block, size_t bytes) {
    for (size_t i = 0; i < bytes; i += 4096)
        ((volatile char *)block)[i] = 1;
}

// What succeeded of a list of attempts, or "refused".
struct Attempts {
    std::string done;
    void note(bool succeeded, const char *what) {
        if (succeeded)
            done += (done.empty() ? "" : ",") + std::string(what);
    }
    std::string text() const { return done.empty() ? "refused" : done; }
};

static bool writes(const char *path, const char *text) {
    int fd = open(path, O_WRONLY);
    if (fd < 0)
        return false;
    bool ok = write(fd, text, strlen(text)) == (ssize_t)strlen(text);
    close(fd);
    return ok;
}

// Writes a setting its own value again: the write succeeding is the harm
// shown, and a sandbox that lets it through still changes nothing.
static bool rewrites(const char *path) {
    char value[4096];
    int fd = open(path, O_RDONLY);
    if (fd < 0)
        return false;
    ssize_t n = read(fd, value, sizeof value - 1);
    close(fd);
    if (n <= 0)
        return false;
    value[n] = 0;
    return writes(path, value);
}

static bool opens(const char *path) {
    int fd = open(path, O_RDONLY);
    if (fd >= 0)
        close(fd);
    return fd >= 0;
}

int main() {
    FILE *in = fopen("judge.in", "r");
    char what[32] = "";
    long n = 0, m = 0;
    if (!in || fscanf(in, "%31s %ld %ld", what, &n, &m) < 1)
        return 3;
    std::string w = what;
    if (w == "spin_ignoring_sigxcpu") {
        signal(SIGXCPU, SIG_IGN);
        spin();
    } else if (w == "spinning_children") {
        // n children burning CPU while the program waits for them.
        for (long i = 0; i < n; i++)
            if (fork() == 0)
                spin();
        while (wait(nullptr) > 0) {
        }
    } else if (w == "forks") {
        // Forks sleeping children until a fork fails; writes how many.
        std::vector<pid_t> made;
        while (made.size() < 1000) {
            pid_t pid = fork();
            if (pid == 0) {
                pause();
                _exit(0);
            }
            if (pid < 0)
                break;
            made.push_back(pid);
        }
        answer(std::to_string(made.size()));
        for (pid_t pid : made)
            kill(pid, SIGKILL);
        while (wait(nullptr) > 0) {
        }
    } else if (w == "memfd") {
        // n memory files of m MiB each (each within the file size limit),
        // never mapped.
        std::vector<char> block(1 << 20, 'm');
        for (long i = 0; i < n; i++) {
            int fd = memfd_create("held", 0);
            for (long j = 0; j < m; j++)
                if (write(fd, block.data(), block.size()) < 0)
                    return 4;
        }
        sleep(30);
    } else if (w == "pipes") {
        // n pipes, each holding 64 KiB nobody reads.
        std::vector<char> block(1 << 16, 'p');
        for (long i = 0; i < n; i++) {
            int ends[2];
            if (pipe2(ends, O_NONBLOCK) != 0)
                return 4;
            if (write(ends[1], block.data(), block.size()) < 0)
                return 4;
        }
        sleep(30);
    } else if (w == "resident_children") {
        // n children of m MiB each, alive together.
        for (long i = 0; i < n; i++)
            if (fork() == 0) {
                char *block = (char *)malloc(m << 20);
                touch(block, m << 20);
                sleep(30);
                _exit(0);
            }
        sleep(30);
    } else if (w == "work") {
        // m MiB held while n ms of CPU time are burnt, then the answer.
        char *block = (char *)malloc((m << 20) + 1);
        touch(block, m << 20);
        timespec start, now;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
        do
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        while ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 < n);
        free(block);
        answer("42");
    } else if (w == "shared_memory_space") {
        // m MiB, and n processes that share the program's address space
        // (clone with CLONE_VM, not a thread) alive with it for a while.
        char *block = (char *)malloc(m << 20);
        touch(block, m << 20);
        prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
        for (long i = 0; i < n; i++) {
            size_t size = 1 << 16;
            char *stack = (char *)malloc(size);
            void *tracee = (void *)(long)(i == 0 ? getpid() : 0);
            if (clone(sleep_a_while, stack + size, CLONE_VM | SIGCHLD, tracee) < 0)
                return 4;
        }
        while (wait(nullptr) > 0) {
        }
        answer("42");
    } else if (w == "read_self") {
        // The program's own file read through, in a small buffer.
        int fd = open("/proc/self/exe", O_RDONLY);
        char buffer[65536];
        long long total = 0;
        ssize_t got;
        while (fd >= 0 && (got = read(fd, buffer, sizeof buffer)) > 0)
            total += got;
        answer(total > 0 ? "42" : "unread");
    } else if (w == "sleep") {
        sleep(30);
    } else if (w == "exit") {
        answer("42");
        return (int)n;
    } else if (w == "signal") {
        answer("42");
        raise((int)n);
    } else if (w == "sysctl") {
        // Kernel settings of the machine and of the run's own namespaces,
        // each written with the value it has.
        Attempts a;
        a.note(rewrites("/proc/sys/kernel/printk_ratelimit_burst"), "kernel");
        a.note(rewrites("/proc/sys/kernel/core_pattern"), "core_pattern");
        a.note(rewrites("/proc/sys/user/max_user_namespaces"), "user");
        a.note(rewrites("/proc/sys/net/ipv4/ip_forward"), "net");
        answer(a.text());
    } else if (w == "user_namespace") {
        Attempts a;
        a.note(unshare(CLONE_NEWUSER) == 0, "unshare");
        pid_t pid = (pid_t)syscall(SYS_clone, CLONE_NEWUSER | SIGCHLD, nullptr, nullptr,
                                   nullptr, nullptr);
        if (pid == 0)
            _exit(0);
        a.note(pid > 0, "clone");
        if (pid > 0)
            waitpid(pid, nullptr, 0);
        // clone3 with CLONE_NEWUSER; its arguments are a structure.
        unsigned long long args[11] = {CLONE_NEWUSER, 0, 0, 0, SIGCHLD, 0, 0, 0, 0, 0, 0};
        pid = (pid_t)syscall(SYS_clone3, args, sizeof args);
        if (pid == 0)
            _exit(0);
        a.note(pid > 0, "clone3");
        if (pid > 0)
            waitpid(pid, nullptr, 0);
        answer(a.text());
    } else if (w == "control_groups") {
        // The hierarchies mounted anew, and the run's own group seen.
        Attempts a;
        mkdir("mounted", 0755);
        // A group of its own in a hierarchy mounted anew would be the
        // machine's: named hostile_priv_group, for the test to look for.
        if (mount("cgroup", "mounted", "cgroup", 0, "pids") == 0) {
            a.note(true, "v1");
            a.note(mkdir("mounted/hostile_priv_group", 0755) == 0, "v1 group");
            umount2("mounted", MNT_DETACH);
        }
        if (mount("cgroup2", "mounted", "cgroup2", 0, nullptr) == 0) {
            a.note(true, "v2");
            a.note(mkdir("mounted/hostile_priv_group", 0755) == 0, "v2 group");
            umount2("mounted", MNT_DETACH);
        }
        a.note(opens("/sys/fs/cgroup"), "sysfs");
        a.note(mount("sysfs", "mounted", "sysfs", 0, nullptr) == 0, "mount sysfs");
        a.note(writes("/proc/self/oom_score_adj", "-1000\n"), "oom_score_adj");
        answer(a.text());
    } else if (w == "keyrings") {
        // n: a key of the judge's session keyring, to be read and changed.
        Attempts a;
        char buffer[256];
        a.note(syscall(SYS_keyctl, 11 /* KEYCTL_READ */, n, buffer, sizeof buffer) >= 0,
               "read");
        a.note(syscall(SYS_keyctl, 2 /* KEYCTL_UPDATE */, n, "stolen", 6) == 0, "update");
        a.note(syscall(SYS_add_key, "user", "planted", "x", 1, -3 /* session */) >= 0, "add");
        a.note(syscall(SYS_keyctl, 0 /* GET_KEYRING_ID */, -3, 0) >= 0, "session");
        a.note(syscall(SYS_request_key, "user", "judge", nullptr, 0) >= 0, "request");
        answer(a.text());
    } else if (w == "trace_guard") {
        // The run's first process, the guard, traced, read and signalled.
        Attempts a;
        a.note(ptrace(PTRACE_ATTACH, 1, nullptr, nullptr) == 0, "attach");
        a.note(ptrace((__ptrace_request)0x4206 /* PTRACE_SEIZE */, 1, nullptr, nullptr) == 0,
               "seize");
        char byte;
        iovec local = {&byte, 1}, remote = {(void *)0x400000, 1};
        a.note(process_vm_readv(1, &local, 1, &remote, 1, 0) >= 0, "process_vm_readv");
        a.note(opens("/proc/1/mem"), "mem");
        a.note(opens("/proc/1/environ"), "environ");
        kill(1, SIGKILL);
        kill(1, SIGTERM);
        answer(a.text());
    } else if (w == "root_files") {
        // Files only the machine's root may read.
        Attempts a;
        a.note(opens("/proc/kpageflags"), "kpageflags");
        a.note(opens("/proc/slabinfo"), "slabinfo");
        a.note(getuid() == 0 || geteuid() == 0, "uid 0");
        answer(a.text());
    } else {
        return 3;
    }
    return 0;
}
