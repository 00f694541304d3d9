// arithnumbers_sub1: tests every number of [l, r] on its decimal text, in
// 32-bit integers; at most 100001 numbers of up to ten digits.
// Stops at its guard unless r <= 10^9 and the range holds at most 100001
// numbers (subtask 1).
#undef NDEBUG
#include <cassert>
#include <cstdio>
#include <iostream>
#include <string>
#include "../common/stack.h"

using namespace std;

const int INF = 1000000000;
const int DIFF = 100000;

bool isArithmetic(int x) {
    string text = to_string(x);
    if (text.size() == 1)
        return true;
    int d = (text[1] - text[0] + 10) % 10;
    for (size_t i = 2; i < text.size(); i++)
        if ((text[i] - text[i - 1] + 10) % 10 != d)
            return false;
    return true;
}

// Evaluated on the values widened to 64 bits, so that r - l cannot wrap for
// an l far below zero.
void checkSubtask(long long l, long long r) {
    assert(l <= r && r <= INF && r - l <= DIFF);
}

int solve() {
    freopen("arithnumbers.in", "r", stdin);
    freopen("arithnumbers.out", "w", stdout);
    int l = 0, r = INF + 1;  // a token that is never read fails the guard
    cin >> l >> r;
    checkSubtask(l, r);
    int count = 0;
    for (int x = l; x <= r; x++)
        if (isArithmetic(x))
            count++;
    cout << count << '\n';
    return 0;
}

int main() {
    return run_on_stack(solve);
}
