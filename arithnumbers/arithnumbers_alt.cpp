// arithnumbers_alt: counts the arithmetic numbers up to a bound by a closed
// formula over its decimal text: one pass over the digits, no table.
#undef NDEBUG
#include <cassert>
#include <cctype>
#include <cstdio>
#include <cstring>
#include "../common/stack.h"

using namespace std;

const int MAXLEN = 100010;

char s[MAXLEN];

// Reads the next token into s and returns the number of arithmetic numbers
// in [1, value(s)], after decrementing s in place when decrementFirst is set
// (nothing is removed: 1000 becomes 0999, whose count is that of 999).
int readAndCount(bool decrementFirst) {
    scanf("%100009s", s);  // width MAXLEN - 1 keeps the read inside s
    int next = getchar();
    assert(next == EOF || isspace(next));
    assert(strspn(s, "0123456789") == strlen(s));
    int n = strlen(s);
    if (decrementFirst) {
        assert(strspn(s, "0") < strlen(s));
        int i = n - 1;
        while (s[i] == '0') {
            s[i] = '9';
            i--;
        }
        s[i]--;
    }
    if (n == 1)
        return s[0] - '0';
    int total = 9 + 90 * (n - 2);
    // Every two-digit prefix below s[0]s[1] begins one n-digit arithmetic
    // number, and each is smaller than value(s).
    total += 10 * (s[0] - '1') + (s[1] - '0');
    int d = (s[1] - s[0] + 10) % 10;
    if (n == 2)
        return total + 1;
    // Compare the one n-digit arithmetic number that begins with s[0]s[1].
    int expected = (s[1] - '0' + d) % 10;
    for (int p = 2; p < n; p++) {
        int c = s[p] - '0';
        if (c != expected)
            return expected < c ? total + 1 : total;
        expected = (c + d) % 10;
    }
    return total + 1;
}

int solve() {
    assert(freopen("arithnumbers.in", "r", stdin));
    assert(freopen("arithnumbers.out", "w", stdout));
    int a = readAndCount(true);
    int b = readAndCount(false);
    printf("%d\n", b - a);
    return 0;
}

int main() {
    return run_on_stack(solve);
}
