// floor_@name@: the input and output of @name@_ref without its work, the
// benchmark's floor for it.
#include <cstdio>
#include "../../../common/stack.h"

int solve() {
    freopen("@name@.in", "r", stdin);
    freopen("@name@.out", "w", stdout);
    long long a = 0, b = 0;
    if (scanf("%lld %lld", &a, &b) != 2)
        return 1;
    printf("%lld\n", b);
    return 0;
}

int main() {
    return run_on_stack(solve);
}
