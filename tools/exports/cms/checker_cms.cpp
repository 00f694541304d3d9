// checker_cms: a checker's comparison (tools/lib/check.h: the token
// comparison, or a problem's own checker) in CMS's protocol for a
// comparator (check_cms in check.h): checker_cms INPUT CORRECT_OUTPUT
// CONTESTANT_OUTPUT writes 1.0 or 0.0 on standard output and CMS's
// translatable verdict on standard error. The checker's own message is left
// to tools/checker.
#include "check.h"

int main(int argc, char **argv) {
    return check_cms(argc, argv, "checker_cms");
}
