// lamps_ref_wa: the rerooting walks of lamps_ref with running intersections
// in the child slots, the own segment inside inner, and no leaf hand-over
// from vertex 1 to a single neighbour. Linear time.
// Wrong: a child before the last receives a range already cut by its own
// branch, so the answers depend on the order of the edge lines.
#undef NDEBUG
#include <algorithm>
#include <cassert>
#include <cstdio>
#include <iostream>
#include <utility>
#include <vector>
#include "../common/stack.h"

using namespace std;

typedef pair<int, int> range;

const int N = 100000;
const range bound(-1000000000, 1000000000);
const range empty_range(1, 0);

vector<int> adj[N];
range segs[N];
vector<range> child_ranges[N];
vector<range> prefix[N];
vector<range> suffix[N];
range inner[N];
char answer[N];

range intersect(const range &a, const range &b) {
    int lo = max(a.first, b.first), hi = min(a.second, b.second);
    if (hi < lo)
        return empty_range;
    return range(lo, hi);
}

// 32-bit sum that wraps around instead of overflowing.
int wrap_add(int x, int y) {
    return (int)((unsigned)x + (unsigned)y);
}

range add_range(const range &a, const range &s) {
    if (a.first > a.second || s.first > s.second)
        return empty_range;
    return range(wrap_add(a.first, s.first), wrap_add(a.second, s.second));
}

range down_pass(int v, int p) {
    int deg = adj[v].size();
    if (p != -1 && deg == 1)
        return segs[v];  // a leaf gives its segment as read, even when l > r
    range acc = bound;
    for (int u : adj[v]) {
        if (u == p) {
            child_ranges[v].push_back(bound);
        } else {
            range res = down_pass(u, v);
            acc = intersect(acc, res);
            child_ranges[v].push_back(acc);  // running intersection, not res
        }
    }
    // Vertex 1 without a neighbour although n >= 2: the edges are not a tree.
    assert(deg >= 1);
    prefix[v].assign(deg, empty_range);
    suffix[v].assign(deg, empty_range);
    prefix[v][0] = child_ranges[v][0];
    suffix[v][deg - 1] = child_ranges[v][deg - 1];
    for (int i = 0; i <= deg - 2; i++) {
        prefix[v][i + 1] = intersect(child_ranges[v][i + 1], prefix[v][i]);
        suffix[v][deg - 2 - i] = intersect(child_ranges[v][deg - 2 - i], suffix[v][deg - 1 - i]);
    }
    // inner holds the branch range itself, own segment included
    inner[v] = acc.first > acc.second ? empty_range : add_range(acc, segs[v]);
    return inner[v];
}

void up_pass(int v, int p, const range &outer) {
    int deg = adj[v].size();
    if (deg == 1 && p != -1) {
        answer[v] = outer.first <= outer.second;  // not bounded here
        return;
    }
    range r = intersect(add_range(outer, segs[v]), inner[v]);  // own segment on both sides
    answer[v] = r.first <= r.second;
    for (int i = 1; i <= deg; i++) {
        int u = adj[v][i - 1];
        if (u == p)
            continue;
        range left = i == 1 ? bound : prefix[v][i - 2];
        range right = i < deg ? suffix[v][i] : bound;
        range t = intersect(left, right);
        t = intersect(t, outer);
        t = add_range(t, segs[v]);  // kept even when v is vertex 1 with one neighbour
        up_pass(u, v, t);
    }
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
    if (n == 1) {
        // No other vertex: the empty choice is balanced.
        printf("1\n");
        return 0;
    }
    down_pass(0, -1);
    up_pass(0, -1, bound);
    for (int i = 0; i < n; i++)
        printf(i + 1 < n ? "%d " : "%d\n", answer[i]);
    return 0;
}

int main() {
    return run_on_stack(solve);
}
