// pairs_linear: counts the pairs 1 <= x < y <= n with x + y = s by trying
// every first member j with its partner s - j and halving the number of
// ordered pairs found; signed 32-bit counts. Linear in n, for small n only.
#include <cstdio>
#include <iostream>
#include "../common/stack.h"

using namespace std;

int solve() {
    freopen("pairs.in", "r", stdin);
    freopen("pairs.out", "w", stdout);
    int n = 0, s = 0;
    cin >> n >> s;
    int cnt = 0;
    if (n > 0) {
        // p = s - j leaves 32 bits near the ends of the range, so the partner
        // and the loop index are 64-bit.
        long long p = (long long)s - 1;
        for (long long j = 1; j <= n; j++) {
            if (1 <= p && p <= n && p != j)
                cnt++;
            p--;
        }
    }
    cout << (cnt >> 1) << endl;
    return 0;
}

int main() {
    return run_on_stack(solve);
}
