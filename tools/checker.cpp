// checker: compares a program's output with the expected answer token by
// token, ignoring how the tokens are separated (trailing blanks, final
// newline). Usage: checker INPUT OUTPUT ANSWER. Prints one line and exits
// 0 when they agree, 1 when they differ:
//   token 4: expected 1, found 0
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

static std::string load(const char *path, bool &ok) {
    std::ifstream in(path, std::ios::binary);
    ok = bool(in);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

static bool is_space(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f';
}

// The next token of text from pos on, or "" at the end.
static std::string next_token(const std::string &text, size_t &pos) {
    while (pos < text.size() && is_space(text[pos]))
        pos++;
    size_t start = pos;
    while (pos < text.size() && !is_space(text[pos]))
        pos++;
    return text.substr(start, pos - start);
}

static std::string shown(const std::string &token) {
    if (token.empty())
        return "end of output";
    if (token.size() <= 40)
        return token;
    return token.substr(0, 20) + "..." + token.substr(token.size() - 10) + " (" +
           std::to_string(token.size()) + " characters)";
}

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: checker INPUT OUTPUT ANSWER\n");
        return 2;
    }
    bool out_ok, ans_ok;
    std::string out = load(argv[2], out_ok), ans = load(argv[3], ans_ok);
    if (!ans_ok) {
        printf("cannot read the answer %s\n", argv[3]);
        return 2;
    }
    if (!out_ok) {
        printf("no output file\n");
        return 1;
    }
    size_t out_pos = 0, ans_pos = 0;
    for (long long k = 1;; k++) {
        std::string want = next_token(ans, ans_pos), got = next_token(out, out_pos);
        if (want.empty() && got.empty()) {
            printf("ok, %lld tokens\n", k - 1);
            return 0;
        }
        if (want != got) {
            printf("token %lld: expected %s, found %s\n", k, shown(want).c_str(), shown(got).c_str());
            return 1;
        }
    }
}
