"""The statement-level operator families of mutation testing, beside the
token operators of mutate.py. Each works on one line's tokens (mutate.tokens)
or, for a swap, on two neighbouring lines; the mutants that do not compile
(a variable out of scope, a declaration moved past its use) are counted
apart, as every mutant that does not compile is.

  delete       a statement that fills its line replaced by an empty one
  swap         two neighbouring statements exchanged
  variable     a variable's use replaced by the nearest other variable of
               its type declared before it (the types a source names
               itself, by typedef, using, struct or class, are read
               from it: declared_types)
  index        a subscript plus or minus one
  loop         a for loop's bound plus or minus one, its start as well
               when it is not a literal (a literal is the constant
               operator's)
  arithmetic   + and - swapped, * and / swapped, % into /; also in += and
               the like; ++ and -- swapped
  break        a break or continue dropped
  minmax       max and min swapped
  declaration  one declarator of a declaration of several taken out and
               given the narrower type
  initial      a declared variable's initial value replaced by 0"""
import re

# The words a scalar declaration's type is made of, and the narrower type
# a single declarator is given.
TYPE_WORDS = {"int", "long", "short", "unsigned", "signed", "char", "bool", "size_t", "ll",
              "ull", "int64_t", "uint64_t", "int32_t", "uint32_t", "double"}
QUALIFIERS = {"const", "static", "constexpr"}
NARROWED = {"long long": "int", "unsigned long long": "unsigned", "ll": "int",
            "ull": "unsigned", "int64_t": "int32_t", "uint64_t": "uint32_t",
            "size_t": "unsigned", "int": "short", "unsigned": "unsigned short"}
# Words after which a '(' or a name starts no statement of its own.
KEYWORDS = {"return", "if", "while", "for", "switch", "else", "do", "case", "sizeof",
            "new", "delete", "throw", "typedef", "using", "template", "struct", "class",
            "namespace", "goto", "operator", "public", "private", "default"}
ARITHMETIC = {"+": ["-"], "-": ["+"], "*": ["/"], "/": ["*"], "%": ["/"]}
OPERAND_END = {"name", "number", "char"}


def declared_types(lines):
    """{name: type} of the types a source names itself, from the tokens of
    its lines: its typedef and using aliases, structs and classes. An
    alias of a built-in scalar type (typedef long long ll) stands for that
    type, so that its variables and those declared with the type's own
    words are of one type; any other alias, struct or class is a type of
    its own name."""
    types = {}
    for toks in lines:
        names = [t[1] for t in toks]
        if names[:1] == ["typedef"] and len(toks) > 3 and names[-1] == ";" and \
                toks[-2][0] == "name":
            name, target = names[-2], names[1:-2]
        elif names[:1] == ["using"] and len(toks) > 4 and toks[1][0] == "name" and \
                names[2] == "=" and names[-1] == ";":
            name, target = names[1], names[3:-1]
        elif names[:1] in (["struct"], ["class"]) and len(toks) > 1 and \
                toks[1][0] == "name" and names[2:3] in ([], ["{"], [";"], [":"]):
            types[names[1]] = names[1]
            continue
        else:
            continue
        words = " ".join(types.get(w, w) for w in target if w not in QUALIFIERS).split()
        scalar = words and all(w in TYPE_WORDS for w in words)
        types[name] = " ".join(words) if scalar else name
    return types


def declaration(toks, i, types=()):
    """(type text, index after the type) when a scalar declaration's type
    starts at toks[i], else None. types: the source's own type names
    (declared_types), each a type alone."""
    j = i
    while j < len(toks) and toks[j][1] in QUALIFIERS:
        j += 1
    words = []
    if j < len(toks) and toks[j][1] in types:
        words.append(toks[j][1])
        j += 1
    while not words[:1] or words[0] not in types:
        if j >= len(toks) or toks[j][0] != "name" or toks[j][1] not in TYPE_WORDS:
            break
        words.append(toks[j][1])
        j += 1
    if not words or j >= len(toks) or toks[j][0] != "name" or toks[j][1] in KEYWORDS or \
            toks[j][1] in types:
        return None
    if j + 1 < len(toks) and toks[j + 1][1] == "(" and i == 0 and \
            toks[-1][1] in ("{", ")"):
        return None  # a function's definition or declaration
    return " ".join(words), j


def declarators(toks, j, types=()):
    """(name index, initialiser start, end) of each declarator from toks[j],
    up to the top-level ';', the end of a for loop's start or of a
    parameter (the next parameter, "T name" after a ',', is not one of
    them); the initialiser start is None without '= value'."""
    out = []
    depth = 0
    name, init = j, None
    k = j + 1
    while k < len(toks):
        text = toks[k][1]
        if text in ("(", "[", "{"):
            depth += 1
        elif text in (")", "]", "}"):
            if depth == 0:
                out.append((name, init, k))  # a parameter, a for loop's start
                return out
            depth -= 1
        elif depth == 0 and text == "=" and init is None:
            init = k + 1
        elif depth == 0 and text in (",", ";"):
            out.append((name, init, k))
            if text == ";" or k + 1 >= len(toks) or toks[k + 1][0] != "name" or \
                    toks[k + 1][1] in TYPE_WORDS or toks[k + 1][1] in types or \
                    k + 2 < len(toks) and toks[k + 2][0] == "name":
                return out
            name, init = k + 1, None
        k += 1
    return out


def statement_line(toks):
    """Whether the line is one whole simple statement (it ends its line with
    ';', opens no block and holds no control word)."""
    if not toks or toks[-1][1] != ";" or len(toks) < 2:
        return False
    names = {t[1] for t in toks}
    if names & {"for", "if", "while", "else", "do", "return", "case", "typedef", "using",
                "template", "struct", "class"}:
        return False
    depth = 0
    for _, text, _ in toks:
        depth += text in ("(", "[", "{")
        depth -= text in (")", "]", "}")
        if depth < 0:
            return False
    return depth == 0


def ends_statement(toks):
    """Whether the line leaves no statement open: a control header without
    its block (if (...) with the body on the next line) does not."""
    return not toks or toks[-1][1] in (";", "{", "}") or toks[0][1] == "#"


def matching(toks, i, opening, closing):
    """Index of the closing bracket of the opening one at toks[i], or None
    on this line."""
    depth = 0
    for j in range(i, len(toks)):
        if toks[j][1] == opening:
            depth += 1
        elif toks[j][1] == closing:
            depth -= 1
            if depth == 0:
                return j
    return None


def line_mutants(line, toks, variables, after_control, types=()):
    """(operator, new line) of every line-level family on one line.
    variables: [(position, name, type)] of the declarations before the
    line, in order; types: the source's own type names (declared_types),
    never replaced as a variable is; after_control: the line is the body of a control
    header on the line above (deleting it would change which statement the
    header governs only by the empty statement, which is fine; swapping it
    is not)."""
    out = []

    def at(start, end, text, operator):
        out.append((operator, line[:start] + text + line[end:]))

    first = toks[0][2] if toks else 0
    end_of = [s + len(t) for _, t, s in toks]
    if statement_line(toks) and not declaration(toks, 0, types) and \
            toks[0][1] not in ("break", "continue"):
        at(first, end_of[-1], ";", "delete")
    declared = {name for _, name, _ in declared_at(toks, types)}
    decl = declaration(toks, 0, types) if toks else None
    if decl:
        type_text, j = decl
        parts = declarators(toks, j, types)
        narrowed = NARROWED.get(type_text) or NARROWED.get(types.get(type_text) if types else None)
        if narrowed and len(parts) > 1:
            type_start = toks[j - len(type_text.split())][2]
            for n, (name, _, stop) in enumerate(parts):
                start = toks[name][2]
                if n == 0:
                    head = line[:type_start] + narrowed + " "
                    tail = "; " + type_text + " " + line[toks[stop][2] + 1:].lstrip()
                    out.append(("declaration", head + line[start:toks[stop][2]] + tail))
                else:
                    before = line[:toks[parts[n - 1][2]][2]]
                    own = line[start:toks[stop][2]]
                    rest = line[toks[stop][2] + 1:].lstrip() if toks[stop][1] == "," else ""
                    text = f"{before}; {narrowed} {own};"
                    if rest:
                        text += f" {type_text} {rest}"
                    out.append(("declaration", text))
        scalar = types.get(type_text, "") != type_text if types else True
        for name, init, stop in parts:
            if scalar and init is not None and init < stop and toks[name + 1][1] != "[":
                value = line[toks[init][2]:toks[stop][2]].strip()
                if value not in ("0", "0LL", "0ULL", "0u"):
                    at(toks[init][2], toks[stop][2], "0", "initial")
    for i, (kind, text, start) in enumerate(toks):
        end = start + len(text)
        before = toks[i - 1] if i else ("", "", 0)
        after = toks[i + 1][1] if i + 1 < len(toks) else ""
        operand_before = before[0] in OPERAND_END and before[1] not in KEYWORDS or \
            before[1] in (")", "]")
        if kind == "op" and text in ARITHMETIC and operand_before and \
                not (text == "*" and before[1] in TYPE_WORDS | {"void"}):
            for r in ARITHMETIC[text]:
                at(start, end, r, "arithmetic")
        elif kind == "op" and text in ("++", "--"):
            at(start, end, "--" if text == "++" else "++", "arithmetic")
        elif kind == "name" and text in ("break", "continue") and after == ";":
            at(start, end, "", "break")
        elif kind == "name" and text in ("max", "min") and after in ("(", "<"):
            at(start, end, "min" if text == "max" else "max", "minmax")
        elif kind == "op" and text == "[" and line[:1].isspace() and \
                (before[0] == "name" and i - 1 not in declared or before[1] in ("]", ")")):
            close = matching(toks, i, "[", "]")
            if close is not None and close > i + 1:
                inner_end = toks[close][2]
                for r in (" + 1", " - 1"):
                    at(inner_end, inner_end, r, "index")
        elif kind == "name" and text == "for" and after == "(":
            out += loop_mutants(line, toks, i)
        elif kind == "name" and i not in declared and variables and \
                text not in TYPE_WORDS and text not in types and \
                before[1] not in (".", "->", "::") and \
                after != "(":
            kinds = [v for v in variables if v[1] == text]
            if kinds:
                type_text = kinds[-1][2]
                others = [v for v in variables if v[2] == type_text and v[1] != text]
                if others:
                    at(start, end, others[-1][1], "variable")
    return out


def loop_mutants(line, toks, i):
    """A for loop's bound (the right side of its condition) plus or minus
    one; its start value too when it is not a literal."""
    out = []
    close = matching(toks, i + 1, "(", ")")
    if close is None:
        return out
    semis = [j for j in range(i + 2, close) if toks[j][1] == ";"]
    if len(semis) != 2:
        return out
    init = [j for j in range(i + 2, semis[0]) if toks[j][1] == "="]
    if init and semis[0] > init[0] + 1:
        first, last = init[0] + 1, semis[0] - 1
        if not (first == last and toks[first][0] == "number"):
            end = toks[last][2] + len(toks[last][1])
            for r in (" + 1", " - 1"):
                out.append(("loop", line[:toks[first][2]] + "(" +
                            line[toks[first][2]:end] + r + ")" + line[end:]))
    relation = [j for j in range(semis[0] + 1, semis[1])
                if toks[j][1] in ("<", "<=", ">", ">=", "!=")]
    if relation and semis[1] > relation[0] + 1:
        first, last = relation[0] + 1, semis[1] - 1
        end = toks[last][2] + len(toks[last][1])
        for r in (" + 1", " - 1"):
            out.append(("loop", line[:toks[first][2]] + "(" + line[toks[first][2]:end] + r +
                        ")" + line[end:]))
    return out


def declared_at(toks, types=()):
    """(type, name index, is an array) of every declarator of a line: at
    its start and after each '(' or ',' (a for loop's start, a parameter)."""
    out = []
    starts = [0] + [k + 1 for k, t in enumerate(toks) if t[1] in ("(", ",")]
    for s in starts:
        decl = declaration(toks, s, types) if s < len(toks) else None
        if not decl:
            continue
        type_text, j = decl
        for name, _, stop in declarators(toks, j, types):
            array = name + 1 < len(toks) and toks[name + 1][1] == "["
            if (type_text, name, array) not in out:
                out.append((type_text, name, array))
    return out


def declared_variables(toks, position, types=()):
    """[(position, name, type)] of the scalar variables a line declares
    (arrays left out: another array of the type is rarely the same size),
    an alias of a built-in type given as that type."""
    return [(position, toks[name][1], types.get(type_text, type_text) if types else type_text)
            for type_text, name, array in declared_at(toks, types) if not array]


def swap_mutant(line, toks, next_line, next_toks, types=()):
    """The two neighbouring statements exchanged, or None: both whole
    simple statements at the same indentation."""
    if not (statement_line(toks) and statement_line(next_toks)) or \
            declaration(toks, 0, types) or declaration(next_toks, 0, types):
        return None  # a declaration moved past its use does not compile
    indent = re.match(r"\s*", line).group()
    if re.match(r"\s*", next_line).group() != indent or line.strip() == next_line.strip():
        return None
    return next_line + "\n" + line
