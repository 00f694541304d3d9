// arithnumbers_full_trim: the digit-DP count of arithnumbers_full with another
// decrement of l, which drops the first character whenever the decreased
// digit becomes 0. Wrong when the last non-zero digit of l is 1 and l is not a
// power of ten: it counts from l - 1 without its leading digit.
#undef NDEBUG
#include <cassert>
#include <cstdio>
#include <iostream>
#include <string>
#include "digit_dp.h"
#include "../common/stack.h"

using namespace std;

// Decrements the text of l, then drops its first character whenever the
// decreased digit became 0.
void decrement(string &s) {
    int i = decreaseLast(s);
    if (s[i] == '0')
        s.erase(0, 1);  // the first character, wherever the 0 stands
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
