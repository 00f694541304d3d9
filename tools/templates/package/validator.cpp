// Validator of @name@ tests: "a b\n" with |a|, |b| <= 10^18; with
// --group small, |a|, |b| <= 10^9. The reader (reader.h) stops at the first
// violation with the line, the field and the bound.
#include "reader.h"

int main(int argc, char **argv) {
    std::string group = reader_group(argc, argv, {"small", "full"});
    reader_open();
    long long limit = group == "small" ? 1000000000LL : 1000000000000000000LL;
    read_int("a", -limit, limit);
    read_blank();
    read_int("b", -limit, limit);
    read_eoln();
    read_eof();
    return VALID_EXIT;  // 0 here; the status another system wants in its export
}
