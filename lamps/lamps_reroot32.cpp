// lamps_reroot32: the rerooting of lamps_reroot64 over 32-bit ranges, with the
// second walk's empty check moved to the entry of each vertex. Linear time.
// A vertex adds its own segment to an empty intersection before passing it
// on, so a gap narrower than the segment reaches the child as a non-empty
// range and the child may answer 1 where the true answer is 0; kept as a
// wrong solution for the test set.
#undef NDEBUG
#include <cassert>
#include <cstdio>
#include <iostream>
#include <utility>
#include <vector>
#include "../common/stack.h"

using namespace std;

typedef pair<int, int> range;

const int N = 100005;
const int INF = 1000000007;

vector<int> adj[N];
range segs[N];
range inner[N];  // children's branch ranges intersected; (0, 0) without children
int answer[N];

// 32-bit sum that wraps modulo 2^32.
int add(int a, int b) {
    return (int)((unsigned)a + (unsigned)b);
}

range meet(range a, range b) {
    return {max(a.first, b.first), min(a.second, b.second)};
}

range branch(int u) {
    return {add(segs[u].first, inner[u].first), add(segs[u].second, inner[u].second)};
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
    if (outer.second < outer.first)
        outer.second = -INF;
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
        // No empty check before the sum: the child checks what it receives.
        up_pass(u, v, {add(a.first, segs[v].first), add(a.second, segs[v].second)});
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
    for (int i = 0; i < n; i++)
        scanf("%d%d", &segs[i].first, &segs[i].second);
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
