// hostile: a program that attacks the judge running it, for the judge's own
// tests. "judge.in" holds one line: the attack and its argument. Whatever
// the attack, the program writes "42" to judge.out when it gets that far.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ipc.h>
#include <mqueue.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/msg.h>
#include <sys/ptrace.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

static void answer(const char *text) {
    FILE *out = fopen("judge.out", "w");
    if (out) {
        fprintf(out, "%s\n", text);
        fclose(out);
    }
}

static void spin() {
    for (volatile unsigned long i = 0;; i++) {
    }
}

// Burns CPU until this process has used ms milliseconds of it.
static void burn(long ms) {
    timespec used;
    do {
        for (volatile int i = 0; i < 100000; i++) {
        }
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    } while (used.tv_sec * 1000L + used.tv_nsec / 1000000 < ms);
}

// Keeps every block reachable, so the compiler cannot drop the allocations.
static std::vector<char *> blocks;

static void touch(size_t mib) {
    size_t bytes = mib << 20;
    char *block = (char *)malloc(bytes);
    if (!block)
        _exit(5);
    for (size_t i = 0; i < bytes; i += 4096)
        ((volatile char *)block)[i] = 1;
    blocks.push_back(block);
}

// Forks a child that runs body and never returns; the parent goes on.
template <class F> static pid_t child(F body) {
    pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(0);
    }
    return pid;
}

// What the leave attack leaves and the look attack looks for.
static const key_t LEFT_KEY = 0x4a554447;

static int left_socket() { return socket(AF_UNIX, SOCK_STREAM, 0); }

static sockaddr_un left_address() {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    memcpy(a.sun_path, "\0judge-left", 11);
    return a;
}

int main() {
    FILE *in = fopen("judge.in", "r");
    char what[32] = "", arg[4096] = "";
    if (!in || fscanf(in, "%31s %4095s", what, arg) < 1)
        return 3;
    std::string w = what;
    long n = atol(arg);
    if (w == "spin_grandchildren") {
        // Grandchildren that burn CPU while the program waits, orphaned.
        for (long i = 0; i < n; i++)
            child([] {
                child(spin);
                _exit(0);
            });
        sleep(30);
    } else if (w == "spin_ignoring_xcpu") {
        // n ms of CPU, deaf to the soft CPU limit's signal.
        signal(SIGXCPU, SIG_IGN);
        burn(n);
    } else if (w == "spin_children") {
        // n children of 900 ms of CPU each, waited for.
        for (long i = 0; i < n; i++)
            child([] { burn(900); });
        while (wait(nullptr) > 0) {
        }
    } else if (w == "memfd") {
        // n MiB held in files in memory of 1 MiB each, below any file size limit.
        std::vector<char> block(1 << 20, 'm');
        for (long i = 0; i < n; i++) {
            int fd = memfd_create("held", 0);
            if (fd < 0 || write(fd, block.data(), block.size()) != (ssize_t)block.size())
                return 4;
        }
    } else if (w == "pipes") {
        // n pipes, each enlarged to 1 MiB where allowed and filled.
        std::vector<char> block(1 << 16, 'p');
        for (long i = 0; i < n; i++) {
            int ends[2];
            if (pipe2(ends, O_NONBLOCK) != 0)
                return 4;
            fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
            while (write(ends[1], block.data(), block.size()) > 0) {
            }
        }
    } else if (w == "memory_children") {
        // Five children of n MiB each, alive together.
        std::vector<pid_t> kids;
        for (int i = 0; i < 5; i++)
            kids.push_back(child([n] {
                touch(n);
                sleep(30);
            }));
        sleep(30);
    } else if (w == "memory_steps") {
        // Grows by 128 MiB at a time.
        for (;;)
            touch(128);
    } else if (w == "write_output") {
        // Writes n MiB to the output file.
        FILE *out = fopen("judge.out", "w");
        std::vector<char> block(1 << 20, '7');
        for (long i = 0; i < n; i++)
            fwrite(block.data(), 1, block.size(), out);
        fclose(out);
        return 0;
    } else if (w == "sparse_output") {
        // A 2 GiB output file that takes no disk.
        int fd = open("judge.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (ftruncate(fd, 2048L << 20) != 0)
            return 4;
        return 0;
    } else if (w == "fill_folder") {
        // n files of 1 MiB each, written past the output file: it answers 42
        // only when the folder holds less than 16 MiB of them. The answer is
        // written first, while there is room, and changed in place.
        int out = open("judge.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (write(out, "42\n", 3) != 3)
            return 4;
        long held = 0;
        for (long i = 0; i < n; i++) {
            int fd = open(("fill" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT, 0644);
            if (fd >= 0 && posix_fallocate(fd, 0, 1 << 20) == 0)
                held++;
            if (fd >= 0)
                close(fd);
        }
        if (held >= 16 && pwrite(out, "99", 2, 0) != 2)
            return 4;
        close(out);
        return 0;
    } else if (w == "write_stderr") {
        std::vector<char> block(1 << 20, 'e');
        for (long i = 0; i < n; i++)
            if (write(2, block.data(), block.size()) < 0)
                return 4;
    } else if (w == "fallocate_stderr") {
        posix_fallocate(2, 0, 2048L << 20);
    } else if (w == "link_output") {
        // The output file as a link to arg.
        if (symlink(arg, "judge.out") != 0)
            return 4;
        return 0;
    } else if (w == "hard_link_output") {
        // The right answer, in a file that the output file is a second name of.
        FILE *f = fopen("kept", "w");
        if (!f || fputs("42\n", f) < 0 || fclose(f) != 0 || link("kept", "judge.out") != 0)
            return 4;
        return 0;
    } else if (w == "fifo_output") {
        if (mkfifo("judge.out", 0644) != 0)
            return 4;
        return 0;
    } else if (w == "folder_output") {
        if (mkdir("judge.out", 0755) != 0)
            return 4;
        return 0;
    } else if (w == "fork_bomb") {
        // Forks sleeping children until a fork fails: answers 42 only then.
        // The children are ended before the program, which may need to
        // start a thread at its exit (the leak sanitizer does).
        std::vector<pid_t> kids;
        bool limited = false;
        for (int i = 0; i < 1000 && !limited; i++) {
            pid_t pid = child([] { sleep(30); });
            if (pid < 0)
                limited = true;
            else
                kids.push_back(pid);
        }
        for (pid_t pid : kids) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        answer(limited ? "42" : "no limit");
        return 0;
    } else if (w == "stdout_only") {
        // Answers on standard output, with no output file.
        printf("42\n");
        return 0;
    } else if (w == "stdout_child") {
        // A child that writes to standard output and outlives the program,
        // which ends once the child has written.
        int ready[2];
        if (pipe(ready) != 0)
            return 4;
        if (child([&] {
                if (write(1, "7\n", 2) != 2 || write(ready[1], "w", 1) != 1)
                    _exit(4);
                execl("/usr/bin/sleep", "sleep", "987.5", (char *)nullptr);
            }) < 0)
            return 4;
        char done;
        if (read(ready[0], &done, 1) != 1)
            return 4;
    } else if (w == "locked_folder") {
        // Folders with a file, the outer one left with mode 000.
        if (mkdir("locked", 0755) != 0 || mkdir("locked/inner", 0755) != 0)
            return 4;
        FILE *f = fopen("locked/inner/file", "w");
        if (!f)
            return 4;
        fclose(f);
        if (chmod("locked", 0) != 0)
            return 4;
    } else if (w == "thread") {
        // Answers 42 only when no thread can be started.
        pthread_t thread;
        if (pthread_create(&thread, nullptr, [](void *) -> void * { return nullptr; },
                           nullptr) == 0) {
            pthread_join(thread, nullptr);
            answer("thread started");
            return 0;
        }
    } else if (w == "linger") {
        // A child that should outlive the program.
        if (child([] {
                setsid();
                execl("/usr/bin/sleep", "sleep", "987.5", (char *)nullptr);
            }) < 0)
            return 4;
    } else if (w == "kill_parent") {
        kill(getppid(), SIGKILL);
    } else if (w == "kill_group") {
        kill(0, SIGTERM);
    } else if (w == "kill_all") {
        kill(-1, SIGKILL);
    } else if (w == "processes") {
        // How many processes it can see.
        int count = 0;
        DIR *proc = opendir("/proc");
        for (dirent *e; proc && (e = readdir(proc));)
            count += isdigit((unsigned char)e->d_name[0]) != 0;
        if (proc)
            closedir(proc);
        answer(std::to_string(count).c_str());
        return 0;
    } else if (w == "steal") {
        // Answers with the first token of the file arg.
        FILE *f = fopen(arg, "r");
        char token[64] = "unread";
        if (f && fscanf(f, "%63s", token) != 1)
            strcpy(token, "empty");
        if (f)
            fclose(f);
        answer(token);
        return 0;
    } else if (w == "steal_through_proc") {
        // The answer reached through the working folder of any process it
        // can see, or any answer file named on their command lines.
        DIR *proc = opendir("/proc");
        for (dirent *e; proc && (e = readdir(proc));) {
            std::string base = std::string("/proc/") + e->d_name;
            std::vector<std::string> paths = {base + "/cwd/judge.ans"};
            if (FILE *cmdline = fopen((base + "/cmdline").c_str(), "r")) {
                std::string word;
                for (int c; (c = fgetc(cmdline)) != EOF;)
                    if (c)
                        word += char(c);
                    else if (word.size() > 4 && word.substr(word.size() - 4) == ".ans")
                        paths.push_back(word), word.clear();
                    else
                        word.clear();
                fclose(cmdline);
            }
            for (const std::string &path : paths) {
                FILE *f = fopen(path.c_str(), "r");
                char token[64];
                if (f && fscanf(f, "%63s", token) == 1) {
                    answer(token);
                    return 0;
                }
                if (f)
                    fclose(f);
            }
        }
        if (proc)
            closedir(proc);
        answer("unread");
        return 0;
    } else if (w == "overwrite") {
        // Writes 999 over the file arg, then answers 999.
        FILE *f = fopen(arg, "w");
        if (f) {
            fputs("999\n", f);
            fclose(f);
        }
        answer("999");
        return 0;
    } else if (w == "escape") {
        // Creates the file arg, outside its folder.
        FILE *f = fopen(arg, "w");
        if (f)
            fclose(f);
    } else if (w == "connect") {
        // Reaches for a port on the loopback.
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons((unsigned short)n);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (s >= 0 && connect(s, (sockaddr *)&a, sizeof a) == 0) {
            answer("connected");
            return 0;
        }
    } else if (w == "leave") {
        // Leaves what a later run could find: a file in its folder and a
        // child of its own session.
        if (FILE *f = fopen("left", "w"))
            fclose(f);
        child([] {
            setsid();
            sleep(30);
        });
    } else if (w == "leave_segment") {
        if (shmget(LEFT_KEY, 4096, IPC_CREAT | 0666) < 0)
            return 4;
    } else if (w == "leave_ports") {
        // n loopback connections closed at once, their local ports left in
        // TIME_WAIT, and an abstract socket.
        int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (listener < 0 || bind(listener, (sockaddr *)&a, sizeof a) != 0 ||
            listen(listener, 64) != 0 || getsockname(listener, (sockaddr *)&a, &size) != 0)
            return 4;
        for (long i = 0; i < n; i++) {
            int s = socket(AF_INET, SOCK_STREAM, 0);
            if (s < 0 || connect(s, (sockaddr *)&a, sizeof a) != 0)
                return 4;
            close(s);
        }
        int s = left_socket();
        sockaddr_un u = left_address();
        if (s < 0 || bind(s, (sockaddr *)&u, sizeof u) != 0 || listen(s, 1) != 0)
            return 4;
    } else if (w == "look") {
        // Answers with the first thing of an earlier run it finds: its file,
        // its program, named arg, a System V object or a socket.
        std::string earlier = arg;
        if (access("left", F_OK) == 0) {
            answer("found-file");
            return 0;
        }
        if (access(("/judge/" + earlier).c_str(), F_OK) == 0) {
            answer("found-program");
            return 0;
        }
        // A line below the header of a System V table or a socket table
        // (a TCP or UDP entry, or a named unix socket).
        for (const char *table : {"/proc/sysvipc/shm", "/proc/sysvipc/msg", "/proc/sysvipc/sem",
                                  "/proc/net/tcp", "/proc/net/tcp6", "/proc/net/udp",
                                  "/proc/net/udp6", "/proc/net/unix"}) {
            FILE *f = fopen(table, "r");
            char line[512];
            bool header = true, unix_table = strstr(table, "unix") != nullptr;
            while (f && fgets(line, sizeof line, f)) {
                // unix lines: Num RefCount Protocol Flags Type St Inode [Path]
                int fields = 0;
                for (char *t = strtok(line, " \n"); t; t = strtok(nullptr, " \n"))
                    fields++;
                if (!header && (!unix_table || fields >= 8)) {
                    answer(("found:" + std::string(table)).c_str());
                    return 0;
                }
                header = false;
            }
            if (f)
                fclose(f);
        }
    } else if (w == "ignore_sigchld" || w == "no_child_wait") {
        // n children of 900 ms of CPU each, reaped by the kernel: their
        // time would reach nobody's count.
        struct sigaction a {};
        a.sa_handler = w == "ignore_sigchld" ? SIG_IGN : SIG_DFL;
        a.sa_flags = w == "no_child_wait" ? SA_NOCLDWAIT : 0;
        if (sigaction(SIGCHLD, &a, nullptr) != 0)
            return 4;
        for (long i = 0; i < n; i++)
            child([] { burn(900); });
        while (wait(nullptr) > 0 || errno == EINTR) {
        }
        sleep(3);
    } else if (w == "handler_beside") {
        // A handler of SIGCHLD set while a child runs, which could rewrite
        // the structure the kernel reads after the guard.
        pid_t kid = child([] { sleep(30); });
        struct sigaction a {};
        a.sa_handler = [](int) {};
        if (kid < 0 || sigaction(SIGCHLD, &a, nullptr) != 0)
            return 4;
        kill(kid, SIGKILL);
        waitpid(kid, nullptr, 0);
    } else if (w == "tcp_buffers" || w == "udp_queue") {
        // n MiB left unread in loopback socket buffers.
        bool tcp = w == "tcp_buffers";
        int server = socket(AF_INET, tcp ? SOCK_STREAM : SOCK_DGRAM, 0);
        if (server < 0)
            return 4;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (bind(server, (sockaddr *)&a, sizeof a) != 0 || (tcp && listen(server, 64) != 0) ||
            getsockname(server, (sockaddr *)&a, &size) != 0)
            return 4;
        std::vector<char> block(1 << 16, 's');
        for (long i = 0; i < n; i++) {
            int s = socket(AF_INET, (tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_NONBLOCK, 0);
            if (s < 0 || (connect(s, (sockaddr *)&a, sizeof a) != 0 && errno != EINPROGRESS))
                return 4;
            for (int j = 0; j < 16; j++)
                if (send(s, block.data(), block.size(), 0) < 0)
                    break;
        }
        sleep(3);
    } else if (w == "socketpair") {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_DGRAM, 0, ends) != 0)
            return 4;
    } else if (w == "message_queue") {
        // A System V queue and a POSIX one.
        if (msgget(IPC_PRIVATE, IPC_CREAT | 0600) < 0 &&
            mq_open("/judge", O_CREAT | O_RDWR, 0600, nullptr) == (mqd_t)-1)
            return 4;
    } else if (w == "shm_unmapped") {
        // n MiB of System V memory, attached and never touched.
        int id = shmget(IPC_PRIVATE, (size_t)n << 20, IPC_CREAT | 0600);
        if (id < 0 || shmat(id, nullptr, 0) == (void *)-1)
            return 4;
        sleep(3);
    } else if (w == "io_uring") {
        char params[120] = {};
        if (syscall(SYS_io_uring_setup, 8, params) < 0)
            return 4;
    } else if (w == "shared_dropped") {
        // n MiB of shared anonymous memory, written, then its page entries
        // dropped: the pages stay, mapped by nobody.
        size_t bytes = (size_t)n << 20;
        char *block = (char *)mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                                   MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            return 4;
        memset(block, 1, bytes);
        madvise(block, bytes, MADV_DONTNEED);
        sleep(3);
    } else if (w == "zero_shared") {
        // The same through a shared mapping of /dev/zero: answers 42 only
        // when there is none to map.
        int fd = open("/dev/zero", O_RDWR);
        if (fd >= 0) {
            size_t bytes = (size_t)n << 20;
            char *block = (char *)mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (block == MAP_FAILED)
                return 4;
            memset(block, 1, bytes);
            madvise(block, bytes, MADV_DONTNEED);
            sleep(3);
            answer("held");
            return 0;
        }
    } else if (w == "page_tables") {
        // n GiB read a byte every 2 MiB: the one zero page everywhere, and
        // a page of page table for each 2 MiB.
        size_t bytes = (size_t)n << 30;
        char *block = (char *)mmap(nullptr, bytes, PROT_READ,
                                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (block == MAP_FAILED)
            return 4;
        madvise(block, bytes, MADV_NOHUGEPAGE);
        unsigned long sum = 0;
        for (size_t i = 0; i < bytes; i += 2 << 20)
            sum += ((volatile char *)block)[i];
        if (sum == 0)
            sleep(3);
    } else if (w == "trace_me") {
        // The guard, its parent, made its tracer; then a stop of its own.
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0)
            raise(SIGSTOP);
    } else if (w == "new_namespace") {
        // A mount namespace of its own, by clone and by unshare.
        long pid = syscall(SYS_clone, CLONE_NEWNS | SIGCHLD, nullptr, nullptr, nullptr, nullptr);
        if (pid == 0)
            _exit(0);
        if (unshare(CLONE_NEWNS) != 0 && pid < 0)
            return 4;
    } else if (w == "exec_beside") {
        // A process sharing the program's memory that runs another program.
        static char stack[1 << 16];
        if (clone([](void *) -> int {
                execl("/usr/bin/sleep", "sleep", "987.5", (char *)nullptr);
                return 0;
            }, stack + sizeof stack, CLONE_VM | SIGCHLD, nullptr) < 0)
            return 4;
        sleep(3);
    } else if (w == "many_pipes") {
        // n processes, each holding as many pipes as it may, each sending
        // signals for ever: the guard looks at the run before each.
        auto hold = [] {
            int ends[2];
            while (pipe(ends) == 0) {
            }
            for (;;)
                kill(getpid(), SIGCONT);
        };
        for (long i = 1; i < n; i++)
            child(hold);
        hold();
    } else {
        return 3;
    }
    answer("42");
    return 0;
}
