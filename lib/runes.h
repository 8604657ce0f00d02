// Character classes and case mapping of code points, from Unicode 7.0 tables.
#pragma once

#include "utf8.h"

// Each predicate returns 1 or 0.
int runeisalpha(CodePoint r);  // a letter (Lu, Ll, Lt, Lm, Lo)
int runeisdigit(CodePoint r);  // a decimal digit (Nd)
int runeisalnum(CodePoint r);  // a letter or a digit
int runeisblank(CodePoint r);  // blank or tab only
int runeiscntrl(CodePoint r);  // a control (Cc)
int runeisprint(CodePoint r);  // not a control nor U+2028, U+2029, U+FFF9 to U+FFFB
int runeisspace(CodePoint r);  // white space
int runeisgraph(CodePoint r);  // printable and not space
int runeispunct(CodePoint r);  // graphic and not a letter or digit
int runeisxdigit(CodePoint r); // an ASCII hexadecimal digit
int runeislower(CodePoint r);  // a lower-case letter (Ll)
int runeisupper(CodePoint r);  // an upper-case letter (Lu)
// The upper-case partner of a lower-case letter, else r.
CodePoint runetoupper(CodePoint r);
// The lower-case partner of an upper-case letter, else r.
CodePoint runetolower(CodePoint r);
