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
// directory, <problem>.out is copied to standard output and the folder is
// removed. The child's exit status is returned; a child ended by a signal
// (a failed assertion's SIGABRT, SIGXCPU at the CPU limit) ends this
// process by the same signal. Runs started together, in one working
// directory, never see each other's files. When no child process can be
// made, the body runs in this process instead and only its normal return
// is handled.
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

static void wrapper_remove(const std::string &folder) {
    if (DIR *dir = opendir(folder.c_str())) {
        while (dirent *entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                unlink((folder + "/" + name).c_str());
        }
        closedir(dir);
    }
    rmdir(folder.c_str());
}

static void wrapper_emit(const std::string &folder, int to) {
    int out = open((folder + "/" + WRAPPED_PROBLEM + ".out").c_str(), O_RDONLY);
    if (out >= 0) {
        wrapper_copy(out, to);
        close(out);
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
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
#ifdef __linux__
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // the body stops when the wrapper is killed
#endif
        if (chdir(folder.c_str()) != 0)
            _exit(1);
        exit(wrapped_main());
    }
    if (child < 0) {
        int to = dup(STDOUT_FILENO);  // the body reopens standard output on its file
        if (to < 0 || chdir(folder.c_str()) != 0) {
            wrapper_remove(folder);
            return 1;
        }
        int status = wrapped_main();
        fflush(stdout);
        wrapper_emit(folder, to);
        wrapper_remove(folder);
        return status;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    wrapper_emit(folder, STDOUT_FILENO);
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
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
