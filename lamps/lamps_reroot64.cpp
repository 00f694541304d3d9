// lamps_reroot64: rerooting over 64-bit ranges; a walk down from vertex 1
// gathers the children's common range, a walk back up passes every vertex the
// range of its parent side from suffix intersections and a running prefix.
// Linear time. Exact when 0 <= l <= r everywhere; beyond that the ranges the
// second walk passes are bounded by (0, INF) and empty segments are summed as
// they stand.
#undef NDEBUG
#include <cassert>
#include <cstdio>
#include <iostream>
#include <utility>
#include <vector>
#include "../common/stack.h"

using namespace std;

typedef long long ll;
typedef pair<ll, ll> range;

const int N = 100005;
const ll INF = 1000000000000000000LL;

vector<int> adj[N];
range segs[N];
range inner[N];  // children's branch ranges intersected; (0, 0) without children
int answer[N];

range meet(range a, range b) {
    return {max(a.first, b.first), min(a.second, b.second)};
}

range branch(int u) {
    return {segs[u].first + inner[u].first, segs[u].second + inner[u].second};
}

void down_pass(int v, int parent) {
    bool first = true;
    for (int u : adj[v]) {
        if (u == parent)
            continue;
        down_pass(u, v);
        inner[v] = first ? branch(u) : meet(inner[v], branch(u));
        first = false;
    }
    if (inner[v].first > inner[v].second)
        inner[v].second = -INF;
}

void up_pass(int v, int parent, range outer) {
    if (v != 0 && adj[v].size() == 1) {
        answer[v] = outer.first <= outer.second;
    } else if (v != 0) {
        range both = meet(inner[v], outer);
        answer[v] = both.first <= both.second;
    } else {
        answer[0] = inner[0].first <= inner[0].second;
        // A vertex 1 with one neighbour stays (0, 0): it acts as a leaf.
        if (adj[0].size() != 1)
            outer = {0, INF};
    }

    vector<range> slots;
    for (int u : adj[v])
        if (u != parent)
            slots.push_back(branch(u));
    slots.push_back({0, INF});
    int k = int(slots.size()) - 1;
    for (int j = k - 1; j >= 0; j--)
        slots[j] = meet(slots[j], slots[j + 1]);

    int i = 0;
    for (int u : adj[v]) {
        if (u == parent)
            continue;
        i++;
        range a = meet(slots[i], outer);
        if (a.second < a.first)
            a.second = -INF;
        up_pass(u, v, {a.first + segs[v].first, a.second + segs[v].second});
        outer = meet(outer, branch(u));
    }
}

int solve() {
    freopen("lamps.in", "r", stdin);
    freopen("lamps.out", "w", stdout);
    int n = 0;
    scanf("%d", &n);
    assert(n <= N);
    for (int k = 1; k < n; k++) {
        int a = 0, b = 0;
        scanf("%d%d", &a, &b);
        assert(1 <= a && a <= n && 1 <= b && b <= n);
        adj[a - 1].push_back(b - 1);
        adj[b - 1].push_back(a - 1);
    }
    for (int i = 0; i < n; i++) {
        int l = 0, r = 0;
        scanf("%d%d", &l, &r);
        segs[i] = {l, r};
    }
    down_pass(0, -1);
    up_pass(0, -1, {0, 0});
    for (int i = 0; i < n; i++)
        cout << answer[i] << " ";
    cout << "\n";
    return 0;
}

int main() {
    return run_on_stack(solve);
}
