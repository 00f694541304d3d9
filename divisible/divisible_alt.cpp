// divisible_alt: greedy removal over the digit counters: first the smallest
// digit whose residue mod 3 equals the digit sum's, else the two smallest
// digits of the other non-zero residue. Linear in the token length.
// Reads tokens of up to MAXLEN - 1 digits and stops at an assertion on longer ones.
#undef NDEBUG
#include <cassert>
#include <cctype>
#include <cstdio>
#include "../common/stack.h"

// The token buffer, terminating zero included.
const int MAXLEN = 100010;

char digits[MAXLEN];
int cnt[10];

int solve() {
    assert(freopen("divisible.in", "r", stdin));
    assert(freopen("divisible.out", "w", stdout));
    // The width is MAXLEN - 1; a longer token leaves its next character unread.
    scanf("%100009s", digits);
    int next = getchar();
    assert(next == EOF || isspace(next));
    for (int i = 0; digits[i] != 0; i++) {
        char c = digits[i];
        assert('0' <= c && c <= '9');
        cnt[c - '0']++;
    }
    int sum = 0;
    for (int d = 0; d <= 9; d++)
        sum += d * cnt[d];
    int r = sum % 3;
    if (r != 0) {
        int e = r ^ 3;
        for (int i = 1; i <= 9; i++) {
            if (i % 3 != r)
                continue;
            while (cnt[i] > 0 && sum % 3 != 0) {
                cnt[i]--;
                sum -= i;
            }
        }
        // Runs even after phase 1 succeeded; it then removes nothing.
        for (int j = 0; j <= 9; j++) {
            if (j % 3 != e || cnt[j] == 0)
                continue;
            while (sum % 3 != 0) {
                cnt[j]--;
                sum -= j;
                if (cnt[j] == 0)
                    break;
            }
        }
    }
    for (int d = 9; d >= 0; d--)
        for (int k = 0; k < cnt[d]; k++)
            printf("%d", d);
    puts("");
    return 0;
}

int main() {
    return run_on_stack(solve);
}
