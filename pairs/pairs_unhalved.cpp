// pairs_unhalved: the 32-bit closed formula with its second branch (n < s)
// left unhalved. Constant time.
// For n < s it writes 2c - 1 instead of the pair count c (c >= 1), so it is
// wrong whenever two or more pairs exist there; kept as a wrong solution.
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
    int n = 0, s = 0;
    cin >> n >> s;
    int result;
    if (n >= s) {
        result = wrap((unsigned)s - 1) / 2;
    } else {
        // Ordered pairs less one: the halving is missing on purpose.
        result = wrap((unsigned)n + ((unsigned)n - (unsigned)s) - (unsigned)((s & 1) ^ 1));
        if (result < 0)
            result = 0;
    }
    cout << result;
    return 0;
}

int main() {
    return run_on_stack(solve);
}
