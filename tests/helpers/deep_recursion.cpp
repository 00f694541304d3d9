// deep_recursion: recurses as deep as "deep.in" says, with frames of a few
// hundred bytes like a tree walk's, and writes the depth reached to
// "deep.out". With the word "plain" after the depth it recurses on the
// ordinary process stack instead of the large one; with "size" it writes
// instead the size in MiB of the stack the body runs on ("ordinary" for the
// process stack); with "thread", whether the body runs in the main thread
// ("main") or in another one ("other"). A negative depth fails an assertion
// inside the body, on the large stack.
#undef NDEBUG
#include <sys/syscall.h>
#include <unistd.h>
#include <cassert>
#include <cstdio>
#include <cstring>
#include "../../common/stack.h"

// The frame is indexed by the depth, so no compiler can keep only the one
// byte used (clang++ would).
__attribute__((noinline)) int descend(int d) {
    volatile char frame[256];
    frame[d & 255] = char(d);
    if (d == 0)
        return 0;
    return descend(d - 1) + 1 + (frame[d & 255] - char(d));
}

int depth;

int stack_size() {
    if (stack_in_use == 0)
        printf("ordinary\n");
    else
        printf("%zu\n", stack_in_use >> 20);
    return 0;
}

int thread_of_body() {
    printf("%s\n", syscall(SYS_gettid) == getpid() ? "main" : "other");
    return 0;
}

int solve() {
    assert(depth >= 0);
    printf("%d\n", descend(depth));
    return 0;
}

int main() {
    freopen("deep.in", "r", stdin);
    freopen("deep.out", "w", stdout);
    char mode[16] = "";
    if (scanf("%d %15s", &depth, mode) < 1)
        depth = -1;
    if (strcmp(mode, "plain") == 0)
        return solve();
    if (strcmp(mode, "thread") == 0)
        return run_on_stack(thread_of_body);
    if (strcmp(mode, "size") == 0)
        return run_on_stack(stack_size);
    return run_on_stack(solve);
}
