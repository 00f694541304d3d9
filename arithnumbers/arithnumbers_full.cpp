// arithnumbers_full: counts the arithmetic numbers in [l, r] as
// countUpTo(r) - countUpTo(l - 1), a digit DP over the decimal text.
// Linear in the number of digits, on a 176 MB table cleared at each count.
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
