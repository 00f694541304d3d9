// lamps_alt: rerooting over directed edges; each edge id holds the branch
// range behind it, id ^ 1 the range of the opposite branch. A walk down from
// vertex 1 fills the edges pointing away from it (tracing one line per vertex
// on stderr), a walk back up fills the others from prefix and suffix arrays.
// Linear time. Never treats vertex 1 as a leaf: when it has one neighbour,
// the branch through it only bounds the weight from below, so some vertices
// answer 1 where the true answer is 0.
#undef NDEBUG
#include <cassert>
#include <algorithm>
#include <cstdio>
#include <vector>
#include "../common/stack.h"

const int N = 200010;  // capacity of every array; edge ids run up to 2n - 1
const int INF = 1010000000;

int head[N], seg_l[N], seg_r[N], answer[N];
int to[N], next[N], branch_lo[N], branch_hi[N];
int cnt = 1;  // last id handed out; 0 and 1 are vertex 1's entry and its opposite

// 32-bit sum that wraps modulo 2^32.
int add(int a, int b) {
    return (int)((unsigned)a + (unsigned)b);
}

void add_edge(int u, int w) {
    cnt++;
    to[cnt] = w;
    next[cnt] = head[u];
    head[u] = cnt;
}

void down_pass(int v, int e) {
    branch_lo[e] = 0;
    branch_hi[e] = INF;
    for (int x = head[v]; x; x = next[x]) {
        if (x == (e ^ 1))
            continue;
        down_pass(to[x], x);
        branch_lo[e] = std::max(branch_lo[e], branch_lo[x]);
        branch_hi[e] = std::min(branch_hi[e], branch_hi[x]);
    }
    int lo = branch_lo[e], hi = branch_hi[e];
    if (lo > hi) {
        branch_lo[e] = add(INF, seg_l[v]);
        branch_hi[e] = seg_r[v];
    } else if (hi == INF) {
        branch_lo[e] = add(lo, seg_l[v]);
        branch_hi[e] = seg_r[v];
    } else {
        branch_lo[e] = add(lo, seg_l[v]);
        branch_hi[e] = add(hi, seg_r[v]);
    }
    fprintf(stderr, "to %d --> %d %d\n", v + 1, branch_lo[e], branch_hi[e]);
    fflush(stderr);
}

void up_pass(int v, int e) {
    std::vector<int> c;
    for (int x = head[v]; x; x = next[x])
        if (x != (e ^ 1))
            c.push_back(x);
    int k = c.size();
    std::vector<int> pre_lo(k + 1), pre_hi(k + 1), suf_lo(k + 1), suf_hi(k + 1);
    pre_hi[0] = INF;
    suf_hi[k] = INF;
    for (int i = 1; i <= k; i++) {
        pre_lo[i] = std::max(pre_lo[i - 1], branch_lo[c[i - 1]]);
        pre_hi[i] = std::min(pre_hi[i - 1], branch_hi[c[i - 1]]);
    }
    for (int j = k - 1; j >= 0; j--) {
        suf_lo[j] = std::max(suf_lo[j + 1], branch_lo[c[j]]);
        suf_hi[j] = std::min(suf_hi[j + 1], branch_hi[c[j]]);
    }
    int up = e ^ 1;
    for (int i = 0; i < k; i++) {
        int a = std::max(std::max(pre_lo[i], suf_lo[i + 1]), branch_lo[up]);
        int b = std::min(std::min(pre_hi[i], suf_hi[i + 1]), branch_hi[up]);
        if (a > b) {
            branch_lo[c[i] ^ 1] = INF;
            branch_hi[c[i] ^ 1] = 0;
        } else {
            branch_lo[c[i] ^ 1] = add(a, seg_l[v]);
            branch_hi[c[i] ^ 1] = add(b, seg_r[v]);
        }
    }
    for (int i = 0; i < k; i++)
        up_pass(to[c[i]], c[i]);
    answer[v] = std::max(pre_lo[k], branch_lo[up]) <= std::min(pre_hi[k], branch_hi[up]);
}

int solve() {
    assert(freopen("lamps.in", "r", stdin));
    assert(freopen("lamps.out", "w", stdout));
    int n = 0;
    scanf("%d", &n);
    assert(n <= N / 2);
    for (int k = 1; k < n; k++) {
        int a = 0, b = 0;
        scanf("%d%d", &a, &b);
        assert(1 <= a && a <= n && 1 <= b && b <= n);
        add_edge(a - 1, b - 1);
        add_edge(b - 1, a - 1);
    }
    for (int i = 0; i < n; i++)
        scanf("%d%d", &seg_l[i], &seg_r[i]);
    // The side of vertex 1 that does not exist: vertex 1 is never a leaf.
    branch_lo[1] = 0;
    branch_hi[1] = INF;
    down_pass(0, 0);
    up_pass(0, 0);
    for (int i = 0; i < n; i++)
        printf("%d%c", answer[i], i == n - 1 ? '\n' : ' ');
    return 0;
}

int main() {
    return run_on_stack(solve);
}
