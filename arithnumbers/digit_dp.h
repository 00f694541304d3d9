// digit_dp.h: the counting routine shared by the digit-DP arithnumbers
// programs. countUpTo(s) counts the arithmetic numbers in [0, value(s)] in
// one pass over the digits of s, on a table of MAXLEN positions (176 MB) that
// every call clears in full.
#pragma once
#undef NDEBUG
#include <cassert>
#include <cstring>
#include <string>

const int MAXLEN = 100010;

// dp[i][j][k][t]: digit strings of length i (leading zeros allowed) in state
// (j, k, t) after the first i characters of s. j is 0 until two significant
// digits are placed, then their step + 10 (1..19); k is 10 while only zeros
// are placed, else the last digit; t is 1 while the string equals that prefix
// of s.
int dp[MAXLEN][20][11][2];

bool isDigits(const std::string &s) {
    for (char ch : s)
        if (ch < '0' || ch > '9')
            return false;
    return true;
}

// The number of arithmetic numbers x with 0 <= x <= value(s), 0 included.
// s holds digits only (leading zeros allowed, empty means 0) and is shorter
// than MAXLEN.
int countUpTo(const std::string &s) {
    if (s == "0")
        return 1;
    memset(dp, 0, sizeof dp);  // all of it, whatever the length of s
    dp[0][0][10][1] = 1;
    int n = s.size();
    for (int i = 0; i < n; i++) {
        int c = s[i] - '0';
        for (int j = 0; j < 20; j++)
            for (int k = 0; k <= 10; k++)
                for (int t = 0; t < 2; t++) {
                    int v = dp[i][j][k][t];
                    if (j >= 1) {
                        int p = (j + k) % 10;  // k + step, wrapping around
                        if (t == 1 && p > c)
                            continue;
                        dp[i + 1][j][p][t == 1 && p == c] += v;
                        continue;
                    }
                    int top = t == 1 ? c : 9;
                    for (int m = 0; m <= top; m++) {
                        int nt = t == 1 && m == c;
                        if (k == 10 && m == 0)
                            dp[i + 1][0][10][nt] += v;
                        else if (k == 10)
                            dp[i + 1][0][m][nt] += v;
                        else
                            dp[i + 1][10 + m - k][m][nt] += v;
                    }
                }
    }
    int total = 0;
    for (int j = 0; j < 20; j++)
        for (int k = 0; k <= 10; k++)
            for (int t = 0; t < 2; t++)
                total += dp[n][j][k][t];
    return total;
}

// The first step of every decrement: trailing '0's become '9's and the
// character before them goes down by one. Returns that character's position.
int decreaseLast(std::string &s) {
    assert(s.find_first_not_of('0') != std::string::npos);
    int i = (int)s.size() - 1;
    while (s[i] == '0') {
        s[i] = '9';
        i--;
    }
    s[i]--;
    return i;
}
