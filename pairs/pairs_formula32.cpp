// pairs_formula32: the closed formula of pairs_formula in signed 32-bit
// arithmetic. Constant time.
// Reads and computes in 32 bits, so it fails on n or s of 2^31 and above;
// kept as a wrong solution for the test set.
#include <cstdio>
#include <iostream>
#include "../common/stack.h"

using namespace std;

// Sums and differences are formed modulo 2^32 and read back as signed, so
// inputs beyond the exact range wrap instead of overflowing.
int wrap(unsigned v) {
    return (int)v;
}

int solve() {
    freopen("pairs.in", "r", stdin);
    freopen("pairs.out", "w", stdout);
    int n = 0, s = 0;  // 32-bit on purpose
    cin >> n >> s;
    int result;
    if (n >= s) {
        result = wrap((unsigned)s - 1) / 2;
    } else {
        result = wrap((unsigned)n + ((unsigned)n - (unsigned)s) + 1) / 2;
        if (result < 0)
            result = 0;
    }
    cout << result;
    return 0;
}

int main() {
    return run_on_stack(solve);
}
