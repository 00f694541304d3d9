// arithnumbers_sub2: the digit-DP count of arithnumbers_full for subtask 2.
// Stops at its guard unless l and r have the same number of digits.
#undef NDEBUG
#include <cassert>
#include <cstdio>
#include <iostream>
#include <string>
#include "digit_dp.h"
#include "../common/stack.h"

using namespace std;

// l - 1 on the text, for l >= 1; a leading 0 left by the decrease goes.
void decrement(string &s) {
    int i = decreaseLast(s);
    if (i == 0 && s[0] == '0')
        s.erase(0, 1);
}

int solve() {
    freopen("arithnumbers.in", "r", stdin);
    freopen("arithnumbers.out", "w", stdout);
    string l, r;
    cin >> l >> r;
    assert(l.size() == r.size());
    assert(l.size() < MAXLEN && r.size() < MAXLEN);
    assert(isDigits(l) && isDigits(r));
    decrement(l);
    int a = countUpTo(r);
    int b = countUpTo(l);
    cout << a - b << "\n";
    return 0;
}

int main() {
    return run_on_stack(solve);
}
