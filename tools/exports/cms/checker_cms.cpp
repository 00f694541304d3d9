// checker_cms: the checker (tools/lib/compare.h) in CMS's protocol for a
// comparator (cms_comparator in compare.h): checker_cms INPUT
// CORRECT_OUTPUT CONTESTANT_OUTPUT writes 1.0 or 0.0 on standard output and
// CMS's translatable verdict on standard error. The checker's own message
// is left to tools/checker.
#include "compare.h"

int main(int argc, char **argv) {
    return cms_comparator(argc, argv, "checker_cms");
}
