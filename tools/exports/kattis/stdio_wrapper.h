// stdio_wrapper.h: the entry point that lets a program reading
// "<problem>.in" and writing "<problem>.out" in its working directory run
// where it is given standard input and standard output only. Appended
// after the program's own text, whose main has been renamed wrapped_main
// (#define main wrapped_main before it, #undef after), with WRAPPED_PROBLEM
// naming the files' stem.
//
// One run: a private folder is made (under $TMPDIR, else /tmp, else the
// working directory), standard input is copied to <problem>.in there, the
// program's body runs in a child process with that folder as its working
// directory and /dev/null as its standard output, every process it started
// is ended once it ends, <problem>.out is copied to standard output and the
// folder is removed with everything in it. So only the output file is
// ever an answer, as where the program is judged with files. The output
// file is taken only when the body ended with status 0 and it is a regular
// file with no other link (a FIFO is refused, never waited on); otherwise
// the wrapper says why on standard error and exits 1. The child's exit
// status is returned; a child ended by a signal (a failed assertion's
// SIGABRT, SIGXCPU at the CPU limit) ends this process by the same signal.
// Runs started together, in one working directory, never see each other's
// files. When no child process can be made, the body runs in this process
// instead and only its normal return is handled.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

static bool wrapper_copy(int from, int to) {
    char buffer[1 << 16];
    for (;;) {
        ssize_t got = read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        for (ssize_t done = 0; done < got;) {
            ssize_t put = write(to, buffer + done, got - done);
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                return false;
            done += put;
        }
    }
}

// A fresh folder only this run uses, as an absolute path; "" when none can be made.
static std::string wrapper_folder() {
    std::string bases[3];
    const char *tmp = getenv("TMPDIR");
    bases[0] = tmp && *tmp ? tmp : "";
    bases[1] = "/tmp";
    char cwd[4096];
    bases[2] = getcwd(cwd, sizeof cwd) ? cwd : "";
    for (const std::string &base : bases) {
        if (base.empty())
            continue;
        std::string path = base + "/" + WRAPPED_PROBLEM + ".XXXXXX";
        if (mkdtemp(&path[0]))
            return path;
    }
    return "";
}

// Removes what the folder open as dir holds, subfolders included, never
// following a link; a folder the program made unreadable is opened up first.
static void wrapper_empty(int dir) {
    DIR *listing = fdopendir(dir);
    if (!listing) {
        close(dir);
        return;
    }
    while (dirent *entry = readdir(listing)) {
        const char *name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
            continue;
        if (unlinkat(dirfd(listing), name, 0) == 0)
            continue;
        struct stat info;
        if (fstatat(dirfd(listing), name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(info.st_mode))
            continue;
        fchmodat(dirfd(listing), name, 0700, 0);
        int sub = openat(dirfd(listing), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (sub >= 0)
            wrapper_empty(sub);
        unlinkat(dirfd(listing), name, AT_REMOVEDIR);
    }
    closedir(listing);
}

static void wrapper_remove(const std::string &folder) {
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (dir >= 0)
        wrapper_empty(dir);
    rmdir(folder.c_str());
}

// Copies the output file to `to`; false, with the reason on standard error,
// when it is missing or not a regular file of one link.
static bool wrapper_emit(const std::string &folder, int to) {
    std::string path = folder + "/" + WRAPPED_PROBLEM + ".out";
    int out = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
    if (out < 0) {
        fprintf(stderr, "wrapper: no output file %s.out: %s\n", WRAPPED_PROBLEM,
                errno == ELOOP ? "it is a symbolic link" : strerror(errno));
        return false;
    }
    struct stat info;
    const char *refused = fstat(out, &info) != 0  ? strerror(errno)
                          : !S_ISREG(info.st_mode) ? "not a regular file"
                          : info.st_nlink != 1     ? "it has other links"
                                                   : nullptr;
    if (refused) {
        fprintf(stderr, "wrapper: output file %s.out refused: %s\n", WRAPPED_PROBLEM, refused);
        close(out);
        return false;
    }
    bool copied = wrapper_copy(out, to);
    close(out);
    return copied;
}

// Standard output becomes /dev/null, so that the body answers only through
// its output file.
static void wrapper_silence() {
    fflush(stdout);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        if (null != STDOUT_FILENO)
            close(null);
    }
}

// Ends every process the body left, which come to this process as their
// subreaper once their parents end.
static void wrapper_end_descendants() {
    std::string children = "/proc/self/task/" + std::to_string(getpid()) + "/children";
    for (;;) {
        if (FILE *list = fopen(children.c_str(), "r")) {
            for (long pid; fscanf(list, "%ld", &pid) == 1;)
                kill(pid_t(pid), SIGKILL);
            fclose(list);
        }
        if (waitpid(-1, nullptr, 0) < 0 && errno != EINTR)
            return;  // ECHILD: none is left
    }
}

int main() {
    std::string folder = wrapper_folder();
    if (folder.empty()) {
        fprintf(stderr, "wrapper: cannot make a temporary folder: %s\n", strerror(errno));
        return 1;
    }
    std::string input = folder + "/" + WRAPPED_PROBLEM + ".in";
    int in = open(input.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    bool copied = in >= 0 && wrapper_copy(STDIN_FILENO, in);
    if (in < 0 || close(in) != 0 || !copied) {
        fprintf(stderr, "wrapper: cannot write %s\n", input.c_str());
        wrapper_remove(folder);
        return 1;
    }
#ifdef __linux__
    prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
#ifdef __linux__
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // the body stops when the wrapper is killed
#endif
        setpgid(0, 0);
        wrapper_silence();
        if (chdir(folder.c_str()) != 0)
            _exit(1);
        exit(wrapped_main());
    }
    if (child < 0) {
        int to = dup(STDOUT_FILENO);  // the body's standard output is silenced
        if (to < 0 || chdir(folder.c_str()) != 0) {
            wrapper_remove(folder);
            return 1;
        }
        wrapper_silence();
        int status = wrapped_main();
        fflush(nullptr);
        if (status == 0 && !wrapper_emit(folder, to))
            status = 1;
        wrapper_remove(folder);
        return status;
    }
    // The child is left unreaped until its group is ended, so that its
    // number cannot be taken by another process meanwhile.
    siginfo_t ended;
    while (waitid(P_PID, child, &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    kill(-child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    wrapper_end_descendants();
    bool ended_well = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    bool emitted = ended_well && wrapper_emit(folder, STDOUT_FILENO);
    wrapper_remove(folder);
    if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        signal(sig, SIG_DFL);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, sig);
        sigprocmask(SIG_UNBLOCK, &set, nullptr);
        raise(sig);
        return 128 + sig;
    }
    if (ended_well && !emitted)
        return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
