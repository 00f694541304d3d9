// pairs_alt: counts the pairs 1 <= x < y <= n with x + y = s as the smaller
// of two counts, n - s/2 and (s - 1)/2, clamped at zero; signed 64-bit.
// Constant time. Writes 0 for every negative s.
#undef NDEBUG
#include <cassert>
#include <cstdio>
#include <iostream>
#include "../common/stack.h"

using namespace std;

typedef unsigned long long ull;

// Differences are formed modulo 2^64 and read back as signed, so inputs
// beyond the exact range wrap instead of overflowing.
long long wrap(ull v) {
    return (long long)v;
}

int solve() {
    assert(freopen("pairs.in", "r", stdin));
    assert(freopen("pairs.out", "w", stdout));
    long long n = 0, s = 0;
    cin >> n >> s;
    long long a = wrap((ull)n - (ull)(s / 2));  // exact when s > n + 1
    long long b = wrap((ull)s - 1) / 2;         // exact when s <= n + 1
    long long m = a < b ? a : b;
    long long result = m > 0 ? m : 0;
    cout << result << endl;
    return 0;
}

int main() {
    return run_on_stack(solve);
}
