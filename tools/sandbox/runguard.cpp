// runguard: the first process of a standing sandbox and of each run in it.
//
//   runguard --serve FD
//
// Bubblewrap starts it once as PID 1 of the sandbox; on the SOCK_SEQPACKET
// socket FD it takes one run after another (see serve below), and gives each
// run a PID, mount and IPC namespace of its own with its own /proc. In it
// the guard, PID 1 of the run's PID namespace, starts the program as its
// child under the run's limits, reaps every process of the run, measures
// all of them together while they run (CPU time, memory, processes), stops
// the run at a limit, hands the output file to the judge and writes one
// report line:
//
//   cpu=SECONDS wall=SECONDS memory_kb=KIB tasks=N status=exited:N|signaled:N
//   limit=none|cpu|wall|memory output=ok|none|symlink|irregular|links|error:ERRNO
//   refused=none|CALL
//
// (one line, these fields in this order, separated by one blank; CALL, the
// call the policy refused, which ended the run, may hold blanks and is the
// rest of the line), or "error=TEXT" when the run could not start. CPU
// time is the program's and its descendants', never the guard's own. A run's request holds the
// guard's options, separated by NULs:
//
//   --report-fd N --input-fd N --output-fd N
//   --cpu SECONDS --wall SECONDS --memory-kb KIB --processes N
//   [--start-processes] --files N --file-size BYTES --folder DIR --folder-size BYTES
//   --input NAME --output NAME -- ARGV0 [ARG...]
//
// The program is ARGV0; the input is read from --input-fd (the judge opens
// it, so no path of the judge need be reachable from the run). The guard
// mounts the run's folder DIR, a file system in memory of its own, whose
// files count in the run's memory (but the copy of the input NAME);
// bubblewrap leaves the server CAP_SYS_ADMIN in the sandbox's user namespace
// for that alone, and the guard drops it at once. After the run, the output
// file NAME, if it is a regular file with one link, is copied to
// --output-fd, at most --file-size bytes and one more.
#include <dirent.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/kcmp.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <linux/capability.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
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
const long long FILE_KB = 1;       // what a file costs the kernel besides its pages
const int FOLDER_FILES = 256;      // files and folders the run's folder may hold

struct Options {
    int report_fd = -1;
    double cpu = 1;
    double wall = 3;
    long long memory_kb = 256 << 10;
    long processes = 16;
    bool start_processes = false;  // may the program start processes (else threads only)
    long files = 64;               // descriptors each process may hold
    long long file_size = 64 << 20;
    std::string folder = ".";
    std::string input;
    std::string output;
    int output_fd = -1;
    int input_fd = -1;
    long long folder_size = 0;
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
        else if (a == "--cpu")
            o.cpu = atof(value("--cpu"));
        else if (a == "--wall")
            o.wall = atof(value("--wall"));
        else if (a == "--memory-kb")
            o.memory_kb = atoll(value("--memory-kb"));
        else if (a == "--processes")
            o.processes = atol(value("--processes"));
        else if (a == "--start-processes")
            o.start_processes = true;
        else if (a == "--files")
            o.files = atol(value("--files"));
        else if (a == "--file-size")
            o.file_size = atoll(value("--file-size"));
        else if (a == "--folder")
            o.folder = value("--folder");
        else if (a == "--input")
            o.input = value("--input");
        else if (a == "--output")
            o.output = value("--output");
        else if (a == "--output-fd")
            o.output_fd = atoi(value("--output-fd"));
        else if (a == "--input-fd")
            o.input_fd = atoi(value("--input-fd"));
        else if (a == "--folder-size")
            o.folder_size = atoll(value("--folder-size"));
        else
            fail("unknown option " + a);
    }
    for (; i < argc; i++)
        o.argv.push_back(argv[i]);
    o.argv.push_back(nullptr);
    if (o.argv.size() < 2 || o.output_fd < 0 || o.input_fd < 0 ||
        o.output.empty() || o.input.empty() || o.folder_size <= 0)
        fail("no program, input, output or folder size");
    return o;
}

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// ------------------------------------------------------------ the program

// The policy: what a program may do. A batch program reads and writes
// files, maps memory, runs threads and ends; the calls below are refused
// and end the run with the call named (the guard is told of each through
// the filter's notifications). Refused always: sockets of every family,
// System V IPC and POSIX message queues, io_uring, memory files, shared
// anonymous mappings (memory no descriptor or resident page shows), new
// namespaces, keyrings, tracing but for the requests the leak sanitizer
// makes of its own process, and SIGCHLD ignored, set with SA_NOCLDWAIT
// (the kernel then reaps the caller's children itself, and their CPU time
// reaches nobody's count) or set by a process not alone in the run (another
// task could change what the guard read). Without --start-processes also new
// processes: fork, vfork, clone without CLONE_THREAD (but the leak
// sanitizer's tracer, which shares the program's memory, as a thread
// does) and execve by any process but the program. clone3 says it does not
// exist, so the C library falls back to clone, whose flags can be looked
// at. Other ABIs of the machine (32-bit calls on a 64-bit kernel) are
// refused altogether.
struct Refused {
    long nr;
    const char *name;
};
const Refused REFUSED[] = {
    {SYS_socket, "socket"}, {SYS_socketpair, "socketpair"},
    {SYS_shmget, "shmget"}, {SYS_shmat, "shmat"}, {SYS_shmctl, "shmctl"},
    {SYS_msgget, "msgget"}, {SYS_msgsnd, "msgsnd"}, {SYS_msgrcv, "msgrcv"},
    {SYS_msgctl, "msgctl"}, {SYS_semget, "semget"}, {SYS_semop, "semop"},
    {SYS_semtimedop, "semtimedop"}, {SYS_semctl, "semctl"},
    {SYS_mq_open, "mq_open"}, {SYS_mq_unlink, "mq_unlink"},
    {SYS_mq_timedsend, "mq_timedsend"}, {SYS_mq_timedreceive, "mq_timedreceive"},
    {SYS_mq_notify, "mq_notify"}, {SYS_mq_getsetattr, "mq_getsetattr"},
    {SYS_io_uring_setup, "io_uring_setup"}, {SYS_io_uring_enter, "io_uring_enter"},
    {SYS_io_uring_register, "io_uring_register"},
    {SYS_memfd_create, "memfd_create"}, {SYS_unshare, "unshare"}, {SYS_setns, "setns"},
    {SYS_keyctl, "keyctl"}, {SYS_add_key, "add_key"}, {SYS_request_key, "request_key"},
    {SYS_bpf, "bpf"}, {SYS_perf_event_open, "perf_event_open"},
    {SYS_userfaultfd, "userfaultfd"}, {SYS_process_vm_writev, "process_vm_writev"},
};
// What the leak sanitizer asks of ptrace while it stops its own threads.
const long SANITIZER_PTRACE[] = {PTRACE_ATTACH, PTRACE_DETACH, PTRACE_CONT, PTRACE_GETREGSET,
                                 PTRACE_PEEKUSER,
#if defined(__x86_64__)
                                 PTRACE_GETREGS, PTRACE_GETFPREGS,
#endif
};
const unsigned NEW_NAMESPACES = CLONE_NEWNS | CLONE_NEWCGROUP | CLONE_NEWUTS | CLONE_NEWIPC |
                                CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET;
// The calls whose end (or signal) the guard looks at before it happens.
const long LOOKED_AT[] = {SYS_exit_group, SYS_kill, SYS_tkill, SYS_tgkill};

std::vector<sock_filter> filter(const Options &o, bool notifications) {
#if defined(__x86_64__)
    const unsigned arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    const unsigned arch = AUDIT_ARCH_AARCH64;
#else
#error "the run guard's filter knows x86-64 and AArch64"
#endif
    const unsigned errno_eperm = SECCOMP_RET_ERRNO | EPERM;
    const unsigned errno_enosys = SECCOMP_RET_ERRNO | ENOSYS;
    // A kernel without notifications: what would be looked at is allowed,
    // what would be refused ends the process (by SIGSYS), and what the
    // guard decides on is allowed.
    const unsigned notify = notifications ? SECCOMP_RET_USER_NOTIF : SECCOMP_RET_KILL_PROCESS;
    const unsigned look = notifications ? SECCOMP_RET_USER_NOTIF : SECCOMP_RET_ALLOW;
    std::vector<sock_filter> f;
    auto stmt = [&](unsigned short code, unsigned k) { f.push_back(BPF_STMT(code, k)); };
    auto jump = [&](unsigned short code, unsigned k, unsigned char t, unsigned char e) {
        f.push_back(BPF_JUMP(code, k, t, e));
    };
    auto load_nr = [&] { stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)); };
    auto load_arg = [&](int i) {  // the low 32 bits
        stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args) + i * sizeof(__u64));
    };
    // "if nr == call: return action" in two instructions.
    auto on_call = [&](long nr, unsigned action) {
        jump(BPF_JMP | BPF_JEQ | BPF_K, (unsigned)nr, 0, 1);
        stmt(BPF_RET | BPF_K, action);
    };
    // A block for one call: skipped unless nr == call; the block leaves nr
    // loaded again. Returns where its jump is, for end_block to fill in.
    auto begin_block = [&](long nr) {
        f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, (unsigned)nr, 0, 0));
        return f.size() - 1;
    };
    auto end_block = [&](size_t at) {
        load_nr();
        f[at].jf = (unsigned char)(f.size() - at - 1);
    };
    stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch));
    jump(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0);
    stmt(BPF_RET | BPF_K, errno_eperm);
    load_nr();
#if defined(__x86_64__)
    jump(BPF_JMP | BPF_JGE | BPF_K, 0x40000000, 0, 1);  // the x32 ABI
    stmt(BPF_RET | BPF_K, errno_eperm);
#endif
    for (const Refused &r : REFUSED)
        on_call(r.nr, notify);
    on_call(SYS_clone3, errno_enosys);
    {
        // clone: new namespaces refused; without processes, a process too,
        // unless it shares the program's memory without stopping it (the
        // leak sanitizer's tracer; vfork's child would exec).
        size_t block = begin_block(SYS_clone);
        load_arg(0);
        jump(BPF_JMP | BPF_JSET | BPF_K, NEW_NAMESPACES, 0, 1);
        stmt(BPF_RET | BPF_K, notify);
        if (!o.start_processes) {
            jump(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 4, 0);
            jump(BPF_JMP | BPF_JSET | BPF_K, CLONE_VFORK, 1, 0);
            jump(BPF_JMP | BPF_JSET | BPF_K, CLONE_VM, 1, 0);
            stmt(BPF_RET | BPF_K, notify);
            stmt(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
        }
        stmt(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
        end_block(block);
    }
    if (!o.start_processes) {
#if defined(SYS_fork)
        on_call(SYS_fork, notify);
        on_call(SYS_vfork, notify);
#endif
        // The guard lets through the program's own.
        on_call(SYS_execve, notifications ? notify : SECCOMP_RET_ALLOW);
        on_call(SYS_execveat, notifications ? notify : SECCOMP_RET_ALLOW);
    }
    {
        size_t block = begin_block(SYS_ptrace);
        load_arg(0);
        for (long request : SANITIZER_PTRACE) {
            jump(BPF_JMP | BPF_JEQ | BPF_K, (unsigned)request, 0, 1);
            stmt(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
        }
        stmt(BPF_RET | BPF_K, notify);
        end_block(block);
    }
    {
        // rt_sigaction(SIGCHLD, act) with an act at all: the guard reads it.
        size_t block = begin_block(SYS_rt_sigaction);
        load_arg(0);
        jump(BPF_JMP | BPF_JEQ | BPF_K, SIGCHLD, 0, 5);
        stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1]));
        jump(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 2);
        stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1]) + 4);
        jump(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0);
        stmt(BPF_RET | BPF_K, notifications ? notify : SECCOMP_RET_ALLOW);
        end_block(block);
    }
    {
        // mmap with MAP_ANONYMOUS and a shared type (MAP_SHARED and
        // MAP_SHARED_VALIDATE have bit 0 set, MAP_PRIVATE has not).
        size_t block = begin_block(SYS_mmap);
        load_arg(3);
        jump(BPF_JMP | BPF_JSET | BPF_K, MAP_ANONYMOUS, 0, 2);
        jump(BPF_JMP | BPF_JSET | BPF_K, MAP_SHARED, 0, 1);
        stmt(BPF_RET | BPF_K, notify);
        end_block(block);
    }
    // A process that ends, or sends a signal (abort() raises SIGABRT, which
    // ends a process without exit_group), waits until the guard has looked
    // at its memory: a run too short for a periodic look is measured too.
    for (long nr : LOOKED_AT)
        on_call(nr, look);
    stmt(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    return f;
}

// Installs the policy; returns the descriptor of its notifications, or -1
// on a kernel without them.
int install_filter(const Options &o) {
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        fail_errno("no_new_privs");
    std::vector<sock_filter> f = filter(o, true);
    sock_fprog program = {(unsigned short)f.size(), f.data()};
    long listener =
        syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program);
    if (listener >= 0)
        return (int)listener;
    f = filter(o, false);
    program = {(unsigned short)f.size(), f.data()};
    if (syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0)
        fail_errno("seccomp");
    return -1;
}

const char *const IGNORED_CHILDREN = "rt_sigaction() for SIGCHLD with SIG_IGN or SA_NOCLDWAIT";
const char *const NOT_ALONE = "rt_sigaction() for SIGCHLD beside another process or thread";

bool read_file(const std::string &path, std::string &text);

// Whether the caller is the run's only process, with one thread: no other
// task could then change the structure rt_sigaction reads between the
// guard's read and the kernel's.
bool alone(const seccomp_notif &n) {
    std::string text;
    if (!read_file("/proc/" + std::to_string(n.pid) + "/status", text))
        return false;
    size_t at = text.find("\nThreads:");
    if (at == std::string::npos || atol(text.c_str() + at + 9) != 1)
        return false;
    DIR *proc = opendir("/proc");
    if (!proc)
        return false;
    bool others = false;
    std::string own = std::to_string(n.pid);
    while (dirent *e = readdir(proc))
        if (e->d_name[0] >= '0' && e->d_name[0] <= '9' && strcmp(e->d_name, "1") != 0 &&
            own != e->d_name)
            others = true;
    closedir(proc);
    return !others;
}

// Whether rt_sigaction(SIGCHLD, act) would have the kernel reap the
// caller's children (SIG_IGN, or SA_NOCLDWAIT): their CPU time would then
// reach nobody's count. The kernel's structure starts with the handler and
// the flags; one that cannot be read is refused.
bool ignores_children(const seccomp_notif &n) {
    unsigned long act[2];
    iovec local = {act, sizeof act}, remote = {(void *)n.data.args[1], sizeof act};
    if (process_vm_readv((pid_t)n.pid, &local, 1, &remote, 1, 0) != (ssize_t)sizeof act)
        return true;
    return act[0] == (unsigned long)SIG_IGN || (act[1] & SA_NOCLDWAIT);
}

// What the guard says of a notification: "" for a call it lets through
// (an end or a signal, looked at first), else the refused call as the
// report names it.
std::string refused_call(const seccomp_notif &n, pid_t program) {
    long nr = n.data.nr;
    for (long looked : LOOKED_AT)
        if (nr == looked)
            return "";
    for (const Refused &r : REFUSED)
        if (nr == r.nr)
            return std::string(r.name) + "()";
    unsigned long long a0 = n.data.args[0];
    if (nr == SYS_execve || nr == SYS_execveat)
        return (pid_t)n.pid == program ? "" : std::string(nr == SYS_execve ? "execve" : "execveat") +
                                                  "() in a new process";
    if (nr == SYS_clone)
        return a0 & NEW_NAMESPACES ? "clone() with a new namespace" : "clone() for a new process";
#if defined(SYS_fork)
    if (nr == SYS_fork || nr == SYS_vfork)
        return std::string(nr == SYS_fork ? "fork" : "vfork") + "() for a new process";
#endif
    if (nr == SYS_ptrace) {
        const std::pair<unsigned long long, const char *> names[] = {
            {PTRACE_TRACEME, "PTRACE_TRACEME"}, {PTRACE_SEIZE, "PTRACE_SEIZE"},
            {PTRACE_POKETEXT, "PTRACE_POKETEXT"}, {PTRACE_POKEDATA, "PTRACE_POKEDATA"},
            {PTRACE_POKEUSER, "PTRACE_POKEUSER"}, {PTRACE_SETREGSET, "PTRACE_SETREGSET"},
            {PTRACE_PEEKTEXT, "PTRACE_PEEKTEXT"}, {PTRACE_PEEKDATA, "PTRACE_PEEKDATA"}};
        for (const auto &[request, name] : names)
            if (a0 == request)
                return std::string("ptrace(") + name + ")";
        return "ptrace() with request " + std::to_string(a0);
    }
    if (nr == SYS_rt_sigaction)
        return ignores_children(n) ? IGNORED_CHILDREN : !alone(n) ? NOT_ALONE : "";
    if (nr == SYS_mmap)
        return "mmap() with MAP_SHARED|MAP_ANONYMOUS";
    return "system call " + std::to_string(nr);
}

// Hands the filter's notification descriptor to the guard (or none).
void send_listener(int socket, int listener) {
    char byte = 0;
    iovec data = {&byte, 1};
    char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message = {};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    if (listener >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr *c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        memcpy(CMSG_DATA(c), &listener, sizeof(int));
    }
    if (sendmsg(socket, &message, 0) != 1)
        fail_errno("sendmsg");
    if (listener >= 0)
        close(listener);
    close(socket);
}

int receive_listener(int socket) {
    char byte;
    iovec data = {&byte, 1};
    char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message = {};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (recvmsg(socket, &message, MSG_CMSG_CLOEXEC) != 1)
        return -1;  // the child failed before; its error follows
    cmsghdr *c = CMSG_FIRSTHDR(&message);
    int fd = -1;
    if (c && c->cmsg_type == SCM_RIGHTS)
        memcpy(&fd, CMSG_DATA(c), sizeof(int));
    return fd;
}

void limit(int which, rlim_t soft, rlim_t hard) {
    rlimit r = {soft, hard};
    if (setrlimit(which, &r) != 0)
        fail_errno("setrlimit");
}

// Closes every descriptor from 3 on but those kept.
void close_all_but(std::set<int> kept) {
    kept.insert(INT_MAX);
    int from = 3;
    for (int fd : kept) {
        if (fd < from)
            continue;
        if (fd > from && syscall(SYS_close_range, from, fd - 1, 0) != 0)
            for (int other = from; other < fd && other < 4096; other++)
                close(other);
        if (fd == INT_MAX)
            break;
        from = fd + 1;
    }
}

// In the child: the limits, a clean set of descriptors and signals, the
// filter, then the program. An error goes to the guard through failed_fd.
[[noreturn]] void start_program(const Options &o, int failed_fd, int socket) {
    // At the memory group's limit the kernel's OOM killer ends the program
    // and its children before the guard, whatever holds the memory (pipes
    // and memfds count in no process's resident size). A process may raise
    // its own score, through /proc only while it is dumpable, which the
    // guard is not.
    prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    int score = open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC);
    if (score >= 0) {
        if (write(score, "1000", 4) < 0) {
        }
        close(score);
    }
    // A backstop: the guard stops the run at the CPU limit as it measures
    // it. The kernel checks RLIMIT_CPU against CPU time sampled in clock
    // ticks, which on a busy machine runs ahead of the time the process
    // ran: at the limit itself it would end a program that used less.
    rlim_t soft = (rlim_t)std::ceil(o.cpu) + 1;
    limit(RLIMIT_CPU, soft, soft + 1);
    limit(RLIMIT_FSIZE, o.file_size + 1, o.file_size + 1);
    limit(RLIMIT_CORE, 0, 0);
    // Counted per user in the sandbox's user namespace: the run's processes
    // and threads, the guard, the sandbox's server and the server's child.
    rlim_t tasks = o.processes + 3;
    limit(RLIMIT_NPROC, tasks, tasks);
    // Every signal as a new process has it (the sandbox's server ignores
    // SIGPIPE, which an exec would hand on).
    for (int sig = 1; sig < NSIG; sig++)
        if (sig != SIGKILL && sig != SIGSTOP)
            signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    close_all_but({failed_fd, socket});
    // Few descriptors: each costs the kernel memory no figure shows, and
    // the guard looks at every one.
    limit(RLIMIT_NOFILE, o.files, o.files);
    send_listener(socket, install_filter(o));
    execve(o.argv[0], o.argv.data(), environ);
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
    long long file_kb = 0;   // the largest resident set of mapped files of one process
    long tasks = 0;
    bool ignores_children = false;  // a process has SIGCHLD ignored
};

// Memory a process holds in its pipes, each counted once for the run: the
// pages of what is queued. One readlink per descriptor, one open per pipe;
// the policy refuses memory files and sockets, and a process has few
// descriptors (where a package allows many, the look stops at the run's
// wall limit, where the run stops).
void held_by_descriptors(const std::string &proc, std::set<unsigned long long> &seen,
                         long long &bytes, double deadline) {
    DIR *fds = opendir((proc + "/fd").c_str());
    if (!fds)
        return;
    for (int i = 0; dirent *e = readdir(fds); i++) {
        if (i % 64 == 63 && now() >= deadline)
            break;
        if (e->d_name[0] == '.')
            continue;
        std::string path = proc + "/fd/" + e->d_name;
        char target[64];
        ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        target[n] = 0;
        unsigned long long inode;
        if (sscanf(target, "pipe:[%llu]", &inode) != 1 || !seen.insert(inode).second)
            continue;
        int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        int queued = 0;
        if (fd >= 0 && ioctl(fd, FIONREAD, &queued) == 0)
            bytes += (queued + 4095LL) / 4096 * 4096;
        if (fd >= 0)
            close(fd);
    }
    closedir(fds);
}

// The folder's pages and files, without the input's pages.
long long folder_kb(const Options &o, long long input_kb) {
    struct statvfs fs;
    if (statvfs(o.folder.c_str(), &fs) != 0)
        return 0;
    long long pages = (long long)(fs.f_blocks - fs.f_bfree) * fs.f_frsize / 1024;
    long long files = (long long)(fs.f_files - fs.f_ffree);
    return std::max(0LL, pages + files * FILE_KB - input_kb);
}

Sample sample(const Options &o, long long input_kb, double deadline) {
    Sample s;
    static const long ticks = sysconf(_SC_CLK_TCK);
    DIR *proc = opendir("/proc");
    if (!proc)
        fail_errno("/proc");
    std::set<unsigned long long> seen;
    long long held = 0;
    std::string text;
    // Processes that share one address space (started by clone with
    // CLONE_VM but not CLONE_THREAD, as vfork and the leak sanitizer's
    // tracer are) each show all of its pages: it counts once. The layout
    // fields of /proc/PID/stat pick the candidates, kcmp decides.
    std::vector<std::pair<std::vector<long long>, pid_t>> spaces;
    while (dirent *e = readdir(proc)) {
        if (now() >= deadline)
            break;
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
        // The layout: startcode, endcode, startstack (fields 26 to 28) and
        // start_data to env_end (45 to 51); not the exit code after them
        // (52), which differs while a tracer has stopped a process.
        std::vector<long long> layout;
        if (v.size() >= 49) {
            layout.assign(v.begin() + 23, v.begin() + 26);
            layout.insert(layout.end(), v.begin() + 42, v.begin() + 49);
        }
        pid_t pid = atoi(e->d_name);
        bool counted = std::any_of(spaces.begin(), spaces.end(), [&](const auto &space) {
            return space.first == layout &&
                   syscall(SYS_kcmp, pid, space.second, KCMP_VM, 0, 0) == 0;
        });
        if (!counted) {
            spaces.push_back({layout, pid});
            // The pages the run owns, as a memory group counts them:
            // anonymous and shared memory, each page split among the
            // processes mapping it; not the pages of mapped files (the
            // program and its libraries), which are the machine's page cache.
            if (read_file(path + "/smaps_rollup", text)) {
                s.memory_kb += field_kb(text, "\nPss_Anon:") + field_kb(text, "\nPss_Shmem:");
                s.file_kb = std::max(s.file_kb, field_kb(text, "\nRss:") -
                                                    field_kb(text, "\nAnonymous:"));
            }
        }
        if (read_file(path + "/status", text)) {
            // Its page tables, which a memory group counts too: reading
            // untouched memory maps the one zero page, but each 2 MiB of it
            // costs a page of page table.
            if (!counted)
                s.memory_kb += field_kb(text, "\nVmPTE:");
            size_t at = text.find("\nSigIgn:");
            if (at != std::string::npos &&
                (strtoull(text.c_str() + at + 8, nullptr, 16) >> (SIGCHLD - 1) & 1))
                s.ignores_children = true;
        }
        held_by_descriptors(path, seen, held, deadline);
    }
    closedir(proc);
    s.memory_kb += held / 1024 + folder_kb(o, input_kb);
    return s;
}

// Copies the output file to the judge: "ok", or why it is not taken.
std::string hand_over_output(const Options &o) {
    std::string path = o.folder + "/" + o.output;
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    std::string result = "ok";
    if (fd < 0) {
        result = errno == ENOENT ? "none" : errno == ELOOP ? "symlink"
                                                           : "error:" + std::to_string(errno);
    } else {
        struct stat st;
        if (fstat(fd, &st) != 0)
            result = "error:" + std::to_string(errno);
        else if (!S_ISREG(st.st_mode))
            result = "irregular";
        else if (st.st_nlink != 1)
            result = "links";
        else {
            long long left = o.file_size + 1;
            char buffer[65536];
            ssize_t n;
            while (left > 0 && (n = read(fd, buffer, std::min<long long>(left, sizeof buffer))) > 0) {
                for (ssize_t done = 0; done < n;) {
                    ssize_t w = write(o.output_fd, buffer + done, n - done);
                    if (w <= 0)
                        fail_errno("output");
                    done += w;
                }
                left -= n;
            }
        }
        close(fd);
    }
    close(o.output_fd);
    return result;
}

// The run's folder: a file system in memory of its own, as large as the
// output limit allows and with at most FOLDER_FILES files, holding a copy of
// the input; then the guard gives up the one capability bubblewrap left it
// for this, for itself and the program.
void make_folder(const Options &o) {
    std::string options = "size=" + std::to_string(o.folder_size) +
                          ",nr_inodes=" + std::to_string(FOLDER_FILES) + ",mode=0755,uid=" +
                          std::to_string(getuid()) + ",gid=" + std::to_string(getgid());
    if (mount("tmpfs", o.folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
              options.c_str()) != 0)
        fail_errno("mount " + o.folder);
    if (chdir(o.folder.c_str()) != 0)
        fail_errno("chdir " + o.folder);
    std::string path = o.folder + "/" + o.input;
    int to = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
    if (to < 0)
        fail_errno("input");
    char buffer[65536];
    ssize_t n;
    while ((n = read(o.input_fd, buffer, sizeof buffer)) > 0)
        if (write(to, buffer, n) != n)
            fail_errno("input");
    if (n < 0)
        fail_errno("input");
    close(to);
    close(o.input_fd);
    prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[2] = {};
    if (syscall(SYS_capset, &header, none) != 0)
        fail_errno("capset");
}

std::string status_text(int status) {
    if (WIFSIGNALED(status))
        return "signaled:" + std::to_string(WTERMSIG(status));
    return "exited:" + std::to_string(WEXITSTATUS(status));
}

}  // namespace

namespace {

// The guard's watch over one run, from the program's start to the report.
struct Watch {
    const Options &o;
    long long input_kb;       // the input's copy in the run's folder, not the run's
    double started;
    pid_t program;
    int signal_fd, socket, failed_exec, listener = -1;
    int program_status = 0;
    bool program_ended = false;
    const char *stopped = "none";  // the limit the run was stopped at
    std::string refused;           // the first call the policy refused
    long long peak_kb = 0, file_kb = 0;
    long peak_tasks = 1;
    double looked = 0;             // when the guard last looked

    Watch(const Options &o, long long input_kb, double started, pid_t program, int signal_fd,
          int socket, int failed_exec)
        : o(o), input_kb(input_kb), started(started), program(program), signal_fd(signal_fd),
          socket(socket), failed_exec(failed_exec) {}

    void stop(const char *why) {
        if (strcmp(stopped, "none") == 0)
            stopped = why;
        kill(-1, SIGKILL);  // as PID 1 of the namespace: every process of the run
    }

    void refuse(const std::string &call) {
        if (refused.empty())
            refused = call;
        kill(-1, SIGKILL);
    }

    // The child's exec failed (the guard then fails with it), or its
    // descriptor closed at the exec.
    void exec_failed() {
        int exec_errno = 0;
        ssize_t n = read(failed_exec, &exec_errno, sizeof exec_errno);
        if (n == (ssize_t)sizeof exec_errno) {
            errno = exec_errno;
            fail_errno("exec");
        }
        if (n == 0 || (n < 0 && errno != EAGAIN)) {
            close(failed_exec);
            failed_exec = -1;
        }
    }

    void look() {
        looked = now();
        Sample s = sample(o, input_kb, started + o.wall);
        rusage reaped;
        getrusage(RUSAGE_CHILDREN, &reaped);
        double cpu = s.cpu + reaped.ru_utime.tv_sec + reaped.ru_utime.tv_usec / 1e6 +
                     reaped.ru_stime.tv_sec + reaped.ru_stime.tv_usec / 1e6;
        peak_kb = std::max(peak_kb, s.memory_kb);
        file_kb = std::max(file_kb, s.file_kb);
        peak_tasks = std::max(peak_tasks, s.tasks);
        if (s.ignores_children)
            refuse(IGNORED_CHILDREN);
        if (cpu > o.cpu)
            stop("cpu");
        else if (s.memory_kb > o.memory_kb)
            stop("memory");
        else if (now() - started >= o.wall)
            stop("wall");
    }

    // Before a process ends, always; before a signal, which may end one, at
    // most every millisecond, so a program sending signals for ever does
    // not keep the guard looking; never before a signal 0, which ends none.
    bool worth_a_look(const seccomp_notif &n) const {
        if (n.data.nr == SYS_exit_group)
            return true;
        if (n.data.nr != SYS_kill && n.data.nr != SYS_tkill && n.data.nr != SYS_tgkill)
            return false;  // the program's own execve, or a handler of SIGCHLD
        int signal_number = (int)n.data.args[n.data.nr == SYS_tgkill ? 2 : 1];
        return signal_number != 0 && now() - looked >= 0.001;
    }

    // One notification of the filter: a process ending is looked at before
    // it goes; a call the policy refuses fails and ends the run.
    void answer() {
        seccomp_notif request;
        memset(&request, 0, sizeof request);
        if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0)
            return;
        std::string call = refused_call(request, program);
        if (call.empty() && worth_a_look(request))
            look();
        seccomp_notif_resp response;
        memset(&response, 0, sizeof response);
        response.id = request.id;
        if (call.empty())
            response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        else
            response.error = -EPERM;
        ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &response);
        if (!call.empty())
            refuse(call);
    }

    // Until the program ends: its filter's notifications, the processes to
    // reap and a look every SAMPLE_MS.
    void run() {
        while (!program_ended) {
            // Past half the memory limit the looks come every millisecond,
            // so a run growing fast is stopped near the limit, not far
            // beyond it.
            double wait_ms = 2 * peak_kb > o.memory_kb ? 1 : SAMPLE_MS;
            double left = started + o.wall - now();
            if (left * 1000 < wait_ms)
                wait_ms = left > 0 ? left * 1000 : 0;
            pollfd ready[4] = {{signal_fd, POLLIN, 0}, {listener, POLLIN, 0},
                               {socket, POLLIN, 0}, {failed_exec, POLLIN, 0}};
            timespec timeout = {(time_t)(wait_ms / 1000),
                                (long)(std::fmod(wait_ms, 1000) * 1e6)};
            int events = ppoll(ready, 4, &timeout, nullptr);
            if (ready[2].revents) {
                listener = receive_listener(socket);
                close(socket);
                socket = -1;
            }
            if (ready[3].revents)
                exec_failed();
            if (listener >= 0 && (ready[1].revents & POLLIN)) {
                answer();
                continue;
            }
            if (listener >= 0 && (ready[1].revents & (POLLHUP | POLLERR))) {
                close(listener);  // no process of the run is left to end
                listener = -1;
            }
            signalfd_siginfo info;
            while (read(signal_fd, &info, sizeof info) > 0) {
            }
            int status;
            pid_t pid;
            while ((pid = waitpid(-1, &status, WNOHANG)) > 0)
                if (pid == program && !WIFSTOPPED(status)) {
                    program_status = status;
                    program_ended = true;
                }
            if (!program_ended && events == 0)
                look();
        }
    }

    // Ends whatever the program left behind, hands over the output and
    // writes the report line.
    int report() {
        double wall = now() - started;
        if (failed_exec >= 0)
            exec_failed();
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
        // The largest process at its largest (without the mapped files
        // seen), with the files the run left in its folder: what a run too
        // short to be looked at held.
        long long end_kb = std::max(0LL, all.ru_maxrss - file_kb) + folder_kb(o, input_kb);
        peak_kb = std::max(peak_kb, end_kb);
        if (strcmp(stopped, "none") == 0) {
            if (cpu > o.cpu)
                stopped = "cpu";
            else if (peak_kb > o.memory_kb)
                stopped = "memory";
        }
        std::string output = hand_over_output(o);
        char line[512];
        int n = snprintf(line, sizeof line,
                         "cpu=%.6f wall=%.6f memory_kb=%lld tasks=%ld status=%s limit=%s "
                         "output=%s refused=%s\n",
                         cpu, wall, peak_kb, peak_tasks, status_text(program_status).c_str(),
                         stopped, output.c_str(), refused.empty() ? "none" : refused.c_str());
        return write(o.report_fd, line, n) == n ? 0 : 1;
    }
};

}  // namespace

// The run: the guard's own set-up, the program started as its child, the
// watch, the report.
int guard(const Options &o) {
    if (getpid() != 1)
        fail("not the first process of a PID namespace");
    // Neither traced nor read through /proc by the run's processes, though
    // they share its user.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    // A session keyring of the run's own, empty: none of the judge's keys.
    syscall(SYS_keyctl, 1 /* KEYCTL_JOIN_SESSION_KEYRING */, nullptr);
    if (fcntl(o.report_fd, F_SETFD, FD_CLOEXEC) != 0 ||
        fcntl(o.output_fd, F_SETFD, FD_CLOEXEC) != 0)
        fail_errno("descriptors");
    make_folder(o);
    long long input_kb = 0;
    struct stat input;
    if (stat((o.folder + "/" + o.input).c_str(), &input) == 0)
        input_kb = (long long)input.st_blocks / 2 + FILE_KB;

    sigset_t child_signal;
    sigemptyset(&child_signal);
    sigaddset(&child_signal, SIGCHLD);
    sigprocmask(SIG_BLOCK, &child_signal, nullptr);
    int signal_fd = signalfd(-1, &child_signal, SFD_CLOEXEC | SFD_NONBLOCK);
    int failed[2], sockets[2];
    if (signal_fd < 0 || pipe2(failed, O_CLOEXEC) != 0 ||
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        fail_errno("set-up");

    double started = now();
    pid_t program = fork();
    if (program < 0)
        fail_errno("fork");
    if (program == 0)
        start_program(o, failed[1], sockets[1]);
    close(failed[1]);
    close(sockets[1]);
    // The guard waits for nothing of the child's start: the descriptor of
    // its filter and the failure of its exec, if any, come when they come.
    Watch watch(o, input_kb, started, program, signal_fd, sockets[0], failed[0]);
    watch.run();
    return watch.report();
}

// ------------------------------------------------------------ standing

namespace {

// The run's own /proc, of its PID namespace, its kernel settings read-only
// as in the standing sandbox's.
void mount_proc() {
    const unsigned long flags = MS_NOSUID | MS_NODEV | MS_NOEXEC;
    if (mount("proc", "/proc", "proc", flags, nullptr) != 0)
        fail_errno("mount /proc");
    for (const char *part : {"sys", "sysrq-trigger", "irq", "bus"}) {
        std::string path = std::string("/proc/") + part;
        if (mount(path.c_str(), path.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
            if (errno == ENOENT)
                continue;
            fail_errno("mount " + path);
        }
        if (mount(nullptr, path.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY | flags,
                  nullptr) != 0)
            fail_errno("read-only " + path);
    }
}

std::vector<std::string> split_arguments(const char *data, size_t size) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i < size; i++)
        if (data[i] == 0) {
            out.emplace_back(data + start, i - start);
            start = i + 1;
        }
    return out;
}

// Descriptors of a request, in this order, and where the run finds them.
const int RUN_FDS[] = {3, 4, 5, 6, 2};  // report, output, input, start, standard error
const int REPORT = 3, START = 6;

// The server's child: the run's namespaces, then the guard as PID 1 of the
// new PID namespace. This process waits for the guard and appends its end
// to the report: "guard=exited:N|signaled:N cpu=SECONDS".
[[noreturn]] void start_run(int server, const std::vector<int> &fds,
                            std::vector<std::string> arguments) {
    prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (getppid() != 1)
        _exit(1);
    close(server);
    setsid();
    std::vector<int> moved;
    for (int fd : fds) {
        int high = fcntl(fd, F_DUPFD_CLOEXEC, 64);
        if (high < 0)
            _exit(1);
        moved.push_back(high);
    }
    for (size_t i = 0; i < moved.size(); i++)
        if (dup2(moved[i], RUN_FDS[i]) < 0)
            _exit(1);
    syscall(SYS_close_range, 7, ~0U, 0);
    report_fd = REPORT;
    if (unshare(CLONE_NEWPID | CLONE_NEWNS | CLONE_NEWIPC) != 0)
        fail_errno("unshare");
    // Nothing the run mounts reaches the standing sandbox.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        fail_errno("private mounts");
    pid_t guard_pid = fork();
    if (guard_pid < 0)
        fail_errno("fork");
    if (guard_pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
        // A session of the run's own: a signal to the program's process
        // group reaches nothing outside the run.
        setsid();
        // The judge learns the guard's process from the byte's credentials,
        // puts it into the run's control groups and answers.
        char byte = 'g';
        if (write(START, &byte, 1) != 1 || read(START, &byte, 1) != 1)
            _exit(1);
        close(START);
        mount_proc();
        std::vector<char *> argv = {(char *)"runguard"};
        for (std::string &a : arguments)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        _exit(guard(parse((int)argv.size() - 1, argv.data())));
    }
    for (int fd : {2, 4, 5, START})
        close(fd);
    int status = 0;
    rusage usage = {};
    while (wait4(guard_pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    char line[128];
    int n = snprintf(line, sizeof line, "guard=%s cpu=%.6f\n", status_text(status).c_str(),
                     usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
                         usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6);
    if (write(REPORT, line, n) != n) {
    }
    _exit(0);
}

void say(int server, const std::string &text) {
    if (send(server, text.data(), text.size(), MSG_NOSIGNAL) < 0) {
    }
}

}  // namespace

// A standing sandbox's first process: one run after another, each on a
// request of the judge on the SOCK_SEQPACKET socket SERVER (the guard's
// arguments, separated by NULs, with the descriptors of the run). It says
// "ready" first, or "error=TEXT"; the end of the socket ends it and, as the
// sandbox's PID 1, everything in the sandbox.
int serve(int server) {
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    signal(SIGPIPE, SIG_IGN);
    if (getpid() != 1) {
        say(server, "error=not the first process of a PID namespace");
        return 1;
    }
    // No user namespace below the sandbox's (what bubblewrap's
    // --disable-userns does, which would leave the guard no right to mount).
    int sysctl = open("/proc/sys/user/max_user_namespaces", O_WRONLY | O_CLOEXEC);
    if (sysctl < 0 || write(sysctl, "0\n", 2) != 2) {
        say(server, std::string("error=max_user_namespaces: ") + strerror(errno));
        return 1;
    }
    close(sysctl);
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0)
        dup2(null, 2);  // the judge reads bubblewrap's messages until "ready" only
    say(server, "ready");
    static char data[1 << 16];
    const size_t count = sizeof RUN_FDS / sizeof RUN_FDS[0];
    for (;;) {
        char control[CMSG_SPACE(sizeof(int) * count)];
        iovec io = {data, sizeof data};
        msghdr message = {};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        ssize_t n = recvmsg(server, &message, MSG_CMSG_CLOEXEC);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 0;
        std::vector<int> fds;
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS)
                for (size_t i = 0; i < (c->cmsg_len - CMSG_LEN(0)) / sizeof(int); i++) {
                    int fd;
                    memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                    fds.push_back(fd);
                }
        // A request cut short is dropped: its descriptors close, which the
        // judge sees.
        if (fds.size() == count && !(message.msg_flags & (MSG_TRUNC | MSG_CTRUNC))) {
            pid_t child = fork();
            if (child == 0)
                start_run(server, fds, split_arguments(data, n));
            // Only the run holds them now: their ends tell the judge the run's.
            for (int fd : fds)
                close(fd);
            fds.clear();
            if (child > 0) {
                // One run at a time; the judge gone ends the sandbox at once.
                int pidfd = (int)syscall(SYS_pidfd_open, child, 0);
                while (pidfd >= 0) {
                    pollfd ready[2] = {{pidfd, POLLIN, 0}, {server, POLLRDHUP, 0}};
                    if (poll(ready, 2, -1) < 0 && errno != EINTR)
                        break;
                    if (ready[1].revents & (POLLHUP | POLLRDHUP | POLLERR))
                        return 0;
                    if (ready[0].revents)
                        break;
                }
                if (pidfd >= 0)
                    close(pidfd);
                else
                    waitpid(child, nullptr, 0);
            }
        }
        for (int fd : fds)
            close(fd);
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    }
}

int main(int argc, char **argv) {
    if (argc != 3 || strcmp(argv[1], "--serve") != 0) {
        fprintf(stderr, "usage: runguard --serve FD\n");
        return 2;
    }
    return serve(atoi(argv[2]));
}
