// lamps_ref_n2: walks the whole tree from every vertex in turn and builds
// its range from scratch over 32-bit ranges bounded by [0, 10^9]. Quadratic
// time, for up to 2000 vertices.
// Limited: the lower bound 0 cuts negative path weights away, the bound also
// applies at leaves, and a segment with l > r is not taken as empty.
#undef NDEBUG
#include <algorithm>
#include <cassert>
#include <cstdio>
#include <iostream>
#include <utility>
#include <vector>
#include "../common/stack.h"

using namespace std;

const int N = 2000;

vector<int> adj[N];
pair<int, int> segs[N];
char answer[N];

// 32-bit sum that wraps around instead of overflowing.
int wrap_add(int x, int y) {
    return (int)((unsigned)x + (unsigned)y);
}

pair<int, int> branch_range(int v, int p) {
    int deg = adj[v].size();
    if (p != -1 && deg == 1)
        return segs[v];
    int lo = 0, hi = 1000000000;  // bounded below by 0, not by -10^9
    for (int u : adj[v]) {
        if (u == p)
            continue;
        pair<int, int> res = branch_range(u, v);
        hi = min(hi, res.second);
        lo = max(lo, res.first);
    }
    if (hi < lo)
        return make_pair(lo, hi);
    // l > r is not checked: a wide enough range stays non-empty
    return make_pair(wrap_add(lo, segs[v].first), wrap_add(hi, segs[v].second));
}

int solve() {
    freopen("lamps.in", "r", stdin);
    freopen("lamps.out", "w", stdout);
    int n = 0;
    cin >> n;
    assert(n <= N);
    for (int i = 1; i < n; i++) {
        int a = 0, b = 0;
        scanf("%d%d", &a, &b);
        assert(1 <= a && a <= n && 1 <= b && b <= n);
        a--;
        b--;
        adj[a].push_back(b);
        adj[b].push_back(a);
    }
    for (int i = 0; i < n; i++)
        scanf("%d%d", &segs[i].first, &segs[i].second);
    if (n <= 0)
        return 0;
    for (int c = 0; c < n; c++) {
        pair<int, int> res = branch_range(c, -1);
        answer[c] = res.first <= res.second;
    }
    for (int c = 0; c < n; c++)
        printf(c + 1 < n ? "%d " : "%d\n", answer[c]);
    return 0;
}

int main() {
    return run_on_stack(solve);
}
