// checker: a checker's comparison (tools/lib/check.h: the token comparison,
// or a problem's own checker) with testlib's command line and exit statuses:
//   checker INPUT OUTPUT ANSWER [REPORT [-appes]]
// prints one line on standard output and exits 0 when the output is
// accepted, 1 when it is wrong or missing or unreadable, 2 on a presentation
// error (a problem's checker may say so), 3 when the checker itself cannot
// work (wrong command line, unreadable answer, an input it cannot read,
// unwritable report).
//   token 4: expected 1, found 0
// With REPORT the line is also written to that file; with -appes (or
// -APPES) the file holds testlib's XML result instead:
//   <?xml version="1.0" encoding="windows-1251"?><result outcome = "accepted">ok, 3 tokens</result>
// byte for byte as testlib writes it (outcome accepted, wrong-answer,
// presentation-error or fail).
// Built with -DCMS (as CMS's Polygon loader builds files/check.cpp), it
// speaks CMS's comparator protocol instead (check_cms in check.h).
#include <cstring>
#include "check.h"

// testlib's xmlSafeWrite: the four markup characters as entities, control
// bytes as '.'.
std::string xml_text(const std::string &text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else if (c < 32)
            out += '.';
        else
            out += char(c);
    }
    return out;
}

bool write_report(const char *path, bool xml, const char *outcome, const std::string &message) {
    std::string text = xml ? std::string("<?xml version=\"1.0\" encoding=\"windows-1251\"?>"
                                         "<result outcome = \"") +
                                 outcome + "\">" + xml_text(message) + "</result>\n"
                           : message;
    FILE *f = fopen(path, "wb");
    if (!f)
        return false;
    bool written = fwrite(text.data(), 1, text.size(), f) == text.size();
    return fclose(f) == 0 && written;
}

int main(int argc, char **argv) {
#ifdef CMS
    return check_cms(argc, argv, "check");
#endif
    bool xml = argc == 6;
    if (argc < 4 || argc > 6 || (xml && strcmp(argv[5], "-appes") && strcmp(argv[5], "-APPES"))) {
        fprintf(stderr, "usage: checker INPUT OUTPUT ANSWER [REPORT [-appes]]\n");
        return CHECK_FAILED;
    }
    CheckOutcome outcome = check_output_file(argv[1], argv[2], argv[3]);
    static const char *const OUTCOMES[] = {"accepted", "wrong-answer", "presentation-error",
                                           "fail"};
    if (argc >= 5 && !write_report(argv[4], xml, OUTCOMES[outcome.verdict], outcome.message)) {
        fprintf(stderr, "checker: cannot write the report %s\n", escaped(argv[4]).c_str());
        return CHECK_FAILED;
    }
    printf("%s\n", outcome.message.c_str());
    return outcome.verdict;
}
