// arithnumbers_sub3: the digit-DP count of arithnumbers_full for subtask 3.
// Stops at its guard unless l is 1 and r is a power of ten.
#undef NDEBUG
#include <cassert>
#include <cstdio>
#include <iostream>
#include <string>
#include "digit_dp.h"
#include "../common/stack.h"

using namespace std;

// A 1 followed by zero or more 0s.
bool isTenPower(const string &s) {
    if (s.empty() || s[0] != '1')
        return false;
    for (size_t i = 1; i < s.size(); i++)
        if (s[i] != '0')
            return false;
    return true;
}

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
    assert(l == "1" && isTenPower(r));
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
