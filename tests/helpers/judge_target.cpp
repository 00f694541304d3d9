// judge_target: a program that misbehaves on demand, for the judge's own
// tests. "judge.in" names the behaviour: answer TEXT, crash, abort, loop,
// silent (no output file), empty (an empty output file), memory MIB, exit N,
// list (the names in its working directory, sorted, as it found them),
// write BYTES (that many bytes of output), stderr BYTES (the answer 42, and
// that many bytes on standard error).
#include <dirent.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main() {
    FILE *in = fopen("judge.in", "r");
    char what[32] = "", text[256] = "";
    if (!in || fscanf(in, "%31s %255s", what, text) < 1)
        return 3;
    std::string w = what;
    if (w == "silent")
        return 0;
    std::vector<std::string> names;  // read before the output file is made
    if (w == "list") {
        DIR *dir = opendir(".");
        if (!dir)
            return 4;
        while (dirent *e = readdir(dir))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        closedir(dir);
        std::sort(names.begin(), names.end());
    }
    FILE *out = fopen("judge.out", "w");
    if (w == "answer")
        fprintf(out, "%s\n", text);
    else if (w == "crash")
        *(volatile int *)nullptr = 1;
    else if (w == "abort")
        abort();
    else if (w == "loop")
        for (volatile unsigned long i = 0;; i++) {
        }
    else if (w == "memory") {
        size_t bytes = size_t(atoi(text)) << 20;
        char *block = (char *)malloc(bytes);
        memset(block, 1, bytes);
        fprintf(out, "%d\n", block[bytes / 2]);
    } else if (w == "list") {
        for (const std::string &name : names)
            fprintf(out, "%s\n", name.c_str());
    } else if (w == "write" || w == "stderr") {
        static char block[1 << 16];
        memset(block, 'x', sizeof block);
        FILE *to = w == "write" ? out : stderr;
        if (w == "stderr")
            fprintf(out, "42\n");
        for (long long left = atoll(text); left > 0; left -= long(sizeof block))
            fwrite(block, 1, size_t(std::min<long long>(left, sizeof block)), to);
    } else if (w == "exit") {
        fprintf(out, "1\n");
        return atoi(text);
    }
    return 0;
}
