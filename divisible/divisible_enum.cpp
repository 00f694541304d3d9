// divisible_enum: tries every removal of at most two digits as a candidate
// pair (x, y), 66 pairs in a fixed order, and keeps the best one whose removal
// leaves a digit sum divisible by three. Linear in the token length.
// Traces every available pair, then the chosen one, on standard error.
// Stops at an assertion on tokens longer than MAXLEN digits.
#undef NDEBUG
#include <cassert>
#include <climits>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>
#include "../common/stack.h"

using namespace std;

// The longest token whose digit sum still fits in 32 bits.
const size_t MAXLEN = INT_MAX / 9;

string digits;

// Is the pair (a, b) preferred to (c, d)? Fewer removed digits first, then
// the smaller larger member, then the smaller smaller member; -1 is no digit.
bool better_pair(int a, int b, int c, int d) {
    if (a > b)
        swap(a, b);
    if (c > d)
        swap(c, d);
    if (a == -1)
        return c != -1 || b < d;
    if (c == -1)
        return false;
    if (b == d)
        return a < c;
    return b < d;
}

int solve() {
    freopen("divisible.in", "r", stdin);
    freopen("divisible.out", "w", stdout);
    cin >> digits;
    assert(digits.size() <= MAXLEN);
    vector<int> cnt(10, 0);
    for (char c : digits) {
        assert('0' <= c && c <= '9');
        cnt[c - '0']++;
    }
    int sum = 0;
    for (int d = 0; d <= 9; d++)
        sum += d * cnt[d];
    int base = sum % 3 + 9;

    int best_x = -2, best_y = -2;
    for (int x = -1; x <= 9; x++)
        for (int y = x; y <= 9; y++) {
            bool available;
            if (x == -1)
                available = y == -1 || cnt[y] > 0;
            else
                available = cnt[x] > 0 && cnt[y] > 0 && (x != y || cnt[x] >= 2);
            if (!available)
                continue;
            cerr << x << ' ' << y << endl;
            int t = base - (x >= 0 ? x % 3 : 0) - (y >= 0 ? y % 3 : 0);
            if (t % 3 != 0)
                continue;
            if ((best_x == -2 && best_y == -2) || better_pair(x, y, best_x, best_y)) {
                best_x = x;
                best_y = y;
            }
        }
    cerr << best_x << ' ' << best_y << endl;

    if (best_x != -1)
        cnt[best_x]--;
    if (best_y != -1)
        cnt[best_y]--;
    for (int d = 9; d >= 0; d--)
        for (int k = 0; k < cnt[d]; k++)
            printf("%d", d);
    printf("\n");
    return 0;
}

int main() {
    return run_on_stack(solve);
}
