// @name@_ref: the sum in 64 bits, exact for |a|, |b| <= 10^18. Constant time.
#include <cstdio>
#include "../common/stack.h"

int solve() {
    freopen("@name@.in", "r", stdin);
    freopen("@name@.out", "w", stdout);
    long long a = 0, b = 0;
    if (scanf("%lld %lld", &a, &b) != 2)
        return 1;
    printf("%lld\n", a + b);
    return 0;
}

int main() {
    return run_on_stack(solve);
}
