// pairs_formula: counts the pairs 1 <= x < y <= n with x + y = s by a closed
// formula with two branches, in signed 64-bit arithmetic. Constant time.
// Exact for 0 <= n, s < 2^63; for s <= -1 (and n >= s) it gives the negative
// value of the first branch.
#include <cstdio>
#include <iostream>
#include "../common/stack.h"

using namespace std;

typedef unsigned long long ull;

// Sums and differences are formed modulo 2^64 and read back as signed, so
// inputs beyond the exact range wrap instead of overflowing.
long long wrap(ull v) {
    return (long long)v;
}

int solve() {
    freopen("pairs.in", "r", stdin);
    freopen("pairs.out", "w", stdout);
    long long n = 0, s = 0;
    cin >> n >> s;
    long long result;
    if (n >= s) {
        result = wrap((ull)s - 1) / 2;
    } else {
        result = wrap((ull)n + ((ull)n - (ull)s) + 1) / 2;
        if (result < 0)
            result = 0;
    }
    cout << result;
    return 0;
}

int main() {
    return run_on_stack(solve);
}
