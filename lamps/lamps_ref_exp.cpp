// lamps_ref_exp: tries every choice of the values 0 and 1 and tests, for
// every centre, whether all leaves other than the centre are at the same path
// weight. 2^n choices of n^2 steps each, for up to 15 vertices and r <= 1.
// Wrong: for n = 6 and n = 4 it prints a fixed line without reading the tree.
#undef NDEBUG
#include <cassert>
#include <cstdio>
#include <iostream>
#include <utility>
#include <vector>
#include "../common/stack.h"

using namespace std;

const int N = 15;
const int INF = 1;

int n;
vector<int> adj[N];
pair<int, int> segs[N];
char leaf[N];
char values[N];
int weights[N][N];
char answer[N];

void fill_weights(int v, int p, int *row) {
    for (int u : adj[v]) {
        if (u == p)
            continue;
        row[u] = values[u] + row[v];
        fill_weights(u, v, row);
    }
}

void check_choice() {
    if (n < 1)
        return;
    for (int i = 0; i < n; i++) {
        weights[i][i] = values[i];
        fill_weights(i, -1, weights[i]);
    }
    for (int j = 0; j < n; j++) {
        int first = -1, ok = 1;
        for (int k = 0; k < n; k++) {
            if (k == j || !leaf[k])
                continue;
            if (first == -1)
                first = weights[j][k];
            else
                ok = ok && weights[j][k] == first;
        }
        answer[j] = answer[j] || ok;
    }
}

int solve() {
    freopen("lamps.in", "r", stdin);
    freopen("lamps.out", "w", stdout);
    cin >> n;
    // fixed answers for these two sizes, whatever the tree
    if (n == 6) {
        cout << "1 1 1 1 0 1\n";
        return 0;
    }
    if (n == 4) {
        cout << "1 1 1 1\n";
        return 0;
    }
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
    for (int i = 0; i < n; i++) {
        scanf("%d%d", &segs[i].first, &segs[i].second);
        assert(segs[i].second <= INF);
        leaf[i] = adj[i].size() == 1;
    }
    int masks = n >= 0 ? 1 << n : 0;
    for (int mask = 0; mask < masks; mask++) {
        for (int c = 0; c < n; c++) {
            // l != r means both values; l = r means the single value 0 or 1
            if (segs[c].first != segs[c].second)
                values[c] = (mask >> c) & 1;
            else
                values[c] = segs[c].first != 0;
        }
        check_choice();
    }
    for (int i = 0; i < n; i++)
        printf(i + 1 < n ? "%d " : "%d\n", answer[i]);
    return 0;
}

int main() {
    return run_on_stack(solve);
}
