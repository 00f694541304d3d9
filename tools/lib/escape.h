// escape.h: bytes as the validators' and the checker's messages quote them.
#pragma once

#include <cstdio>
#include <string>

// A byte as a message shows it: printable ASCII as itself, a backslash as
// "\\", NUL as "\0", CR, LF and tab as "\r", "\n", "\t", any other byte as
// "\xHH". A message never carries a raw control character.
inline std::string escaped(const std::string &text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == 0)
            out += "\\0";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c < 32 || c > 126) {
            char code[8];
            snprintf(code, sizeof code, "\\x%02x", c);
            out += code;
        } else
            out += char(c);
    }
    return out;
}
