// Generator of @name@ tests: one line "a b".
//   generator random max=M seed=S   a and b uniform in [-M, M]
// Every argument is checked against its range; a wrong one stops the
// generator with its name and the range (args.h), so a misspelt plan line
// never yields a default test.
#include <cstdio>
#include "args.h"
#include "random.h"

const long long MAXV = 1000000000000000000LL;  // |a|, |b| <= 10^18

int main(int argc, char **argv) {
    arg_parse(argc, argv);
    long long max = arg_int("max", MAXV, 0, MAXV);
    rnd_seed(arg_int("seed", 1));
    if (arg_mode != "random")
        arg_fail("unknown mode " + arg_mode);
    arg_finish();
    long long a = rnd_int(-max, max), b = rnd_int(-max, max);
    printf("%lld %lld\n", a, b);
    return 0;
}
