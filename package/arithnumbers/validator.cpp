// Validator of arithnumbers tests: "l r\n", decimal without leading zeros,
// 1 <= l <= r, at most 100009 digits each. Groups: sub1 (r <= 10^9 and
// r - l <= 100000), sub2 (equal lengths), sub3 (l = 1, r a power of ten),
// full.
#include "reader.h"

const size_t MAXDIGITS = 100009;

static bool less_num(const std::string &a, const std::string &b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

static bool ten_power(const std::string &x) {
    return x[0] == '1' && x.find_first_not_of('0', 1) == std::string::npos;
}

int main(int argc, char **argv) {
    std::string group = reader_group(argc, argv, {"sub1", "sub2", "sub3", "full"});
    reader_open();
    // The lengths a group allows, so that the overview log shows them: r <=
    // 10^9 has at most 10 digits, and l = 1 has one.
    size_t max_l = group == "sub1" ? 10 : group == "sub3" ? 1 : MAXDIGITS;
    size_t max_r = group == "sub1" ? 10 : MAXDIGITS;
    std::string l = read_digits("l", 1, max_l, true);
    read_blank();
    std::string r = read_digits("r", 1, max_r, true);
    if (less_num(r, l))
        reader_fail("l = " + reader_shown(l) + " violates l <= r = " + reader_shown(r));
    if (group == "sub1") {
        if (less_num("1000000000", r))
            reader_fail("r = " + reader_shown(r) + " violates [1, 1000000000]");
        long long diff = std::stoll(r) - std::stoll(l);
        if (diff > 100000)
            reader_fail("r - l = " + std::to_string(diff) + " violates [0, 100000]");
    }
    if (group == "sub2" && l.size() != r.size())
        reader_fail("length of l = " + std::to_string(l.size()) + " violates length of r = " +
                    std::to_string(r.size()));
    if (group == "sub3") {
        if (l != "1")
            reader_fail("l = " + reader_shown(l) + " violates l = 1");
        if (!ten_power(r))
            reader_fail("r = " + reader_shown(r) + " is not a power of ten");
    }
    read_eoln();
    read_eof();
    return VALID_EXIT;
}
