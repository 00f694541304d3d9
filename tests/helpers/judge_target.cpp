// judge_target: a program that misbehaves on demand, for the judge's own
// tests. "judge.in" names the behaviour: answer TEXT, crash, abort, loop,
// silent (no output file), empty (an empty output file), memory MIB, exit N.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main() {
    FILE *in = fopen("judge.in", "r");
    char what[32] = "", text[256] = "";
    if (!in || fscanf(in, "%31s %255s", what, text) < 1)
        return 3;
    std::string w = what;
    if (w == "silent")
        return 0;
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
    } else if (w == "exit") {
        fprintf(out, "1\n");
        return atoi(text);
    }
    return 0;
}
