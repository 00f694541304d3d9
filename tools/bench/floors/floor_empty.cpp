// floor_empty: a run that does nothing but write a one-token output file,
// for the judge's own cost per run.
#include <cstdio>

int main() {
    FILE *out = fopen("pairs.out", "w");
    fputs("0\n", out);
    fclose(out);
    return 0;
}
