// Checker of @name@ (optional: it takes effect when problem.txt says
// `checker checker.cpp`; without that line the token comparison judges).
// A checker for a problem with one right answer is rarely needed: this one
// shows the helpers of tools/lib/checker.h on a + b, where it could accept
// any form of the sum.
#include "checker.h"

void check() {
    read_input();
    long long a = read_int("a", -1000000000000000000LL, 1000000000000000000LL);
    read_blank();
    long long b = read_int("b", -1000000000000000000LL, 1000000000000000000LL);
    read_output();
    long long sum = next_int("the sum", -2000000000000000000LL, 2000000000000000000LL);
    no_more_tokens();
    if (sum != a + b)
        check_wrong("found " + std::to_string(sum) + ", a + b = " + std::to_string(a + b));
    check_accept(std::to_string(sum));
}
