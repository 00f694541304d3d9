// lamps_reroot32_incl_norm: rerooting over 32-bit ranges that include the
// vertex's own segment; an empty range is normalised once the vertex's own
// segment is added (first walk) and on arrival (second walk). Linear time.
// Known to answer 1 where the true answer is 0 when a vertex's wide segment
// bridges two disjoint branch ranges; kept as a wrong solution for the test
// set.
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
range reach[N];  // own segment plus the children's reach intersected
int answer[N];

// 32-bit sum that wraps modulo 2^32.
int add(int a, int b) {
    return (int)((unsigned)a + (unsigned)b);
}

range meet(range a, range b) {
    return {max(a.first, b.first), min(a.second, b.second)};
}

range with_seg(range a, int v) {
    return {add(a.first, segs[v].first), add(a.second, segs[v].second)};
}

void down_pass(int v, int parent) {
    bool first = true;
    for (int u : adj[v]) {
        if (u == parent)
            continue;
        down_pass(u, v);
        reach[v] = first ? reach[u] : meet(reach[v], reach[u]);
        first = false;
    }
    reach[v] = with_seg(reach[v], v);
    if (reach[v].first > reach[v].second)
        reach[v].second = -INF;
}

void up_pass(int v, int parent, range received) {
    if (received.second < received.first)
        received.second = -INF;
    range outer = with_seg(received, v);
    if (v != 0 && adj[v].size() == 1) {
        answer[v] = outer.first <= outer.second;
    } else if (v != 0) {
        range both = meet(reach[v], outer);  // both sides hold v's own segment
        answer[v] = both.first <= both.second;
    } else {
        answer[0] = reach[0].first <= reach[0].second;
        // A vertex 1 with one neighbour keeps its segment: it acts as a leaf.
        if (adj[0].size() != 1)
            outer = {0, INF};
    }

    vector<range> slots;
    for (int u : adj[v])
        if (u != parent)
            slots.push_back(with_seg(reach[u], v));
    slots.push_back({0, INF});
    int k = int(slots.size()) - 1;
    for (int j = k - 1; j >= 0; j--)
        slots[j] = meet(slots[j], slots[j + 1]);

    int i = 0;
    for (int u : adj[v]) {
        if (u == parent)
            continue;
        i++;
        up_pass(u, v, meet(slots[i], outer));
        outer = meet(outer, with_seg(reach[u], v));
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
