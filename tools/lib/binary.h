// binary.h: on Windows (a MinGW build, as Polygon compiles generators,
// validators and checkers), standard input, output and error in binary
// mode, as they are on Linux: a "\r\n" read stays two bytes, so a validator
// refuses it, and a "\n" written stays one, so a generated test has Linux
// line ends. Included by the headers of those programs; nothing to call.
#pragma once

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <cstdio>

inline const bool stdio_binary = (_setmode(_fileno(stdin), _O_BINARY),
                                  _setmode(_fileno(stdout), _O_BINARY),
                                  _setmode(_fileno(stderr), _O_BINARY), true);
#endif
