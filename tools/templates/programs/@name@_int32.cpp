// @name@_int32: the sum in 32 bits. Constant time.
// Wrong once the sum leaves [-2^31, 2^31 - 1], where it wraps around;
// kept as a wrong program for the test set.
#include <cstdio>
#include "../common/stack.h"

int solve() {
    freopen("@name@.in", "r", stdin);
    freopen("@name@.out", "w", stdout);
    long long a = 0, b = 0;
    if (scanf("%lld %lld", &a, &b) != 2)
        return 1;
    int sum = (int)((unsigned)a + (unsigned)b);  // deliberately 32 bits
    printf("%d\n", sum);
    return 0;
}

int main() {
    return run_on_stack(solve);
}
