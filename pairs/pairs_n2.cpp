// pairs_n2: counts the pairs 1 <= x < y <= n with x + y = s by trying every
// pair, in signed 32-bit arithmetic. Quadratic: about n^2/2 comparisons, for
// small n only.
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
    for (int x = 1; x < n; x++) {
        // The sums x + y for y = x + 1..n; they reach 2n - 1, beyond 32 bits
        // for large n, so the running sum is 64-bit.
        for (long long sum = 2LL * x + 1; sum <= (long long)n + x; sum++)
            if (sum == s)
                cnt++;
    }
    cout << cnt << endl;
    return 0;
}

int main() {
    return run_on_stack(solve);
}
