// expr: evaluate an expression given one token per argument.
//   usage: expr expression
// No options ("--" is an ordinary string) and no usage line; the status is 0 for a
// true result, 1 for a false one, 2 for a bad expression, 3 for a bad pattern.
#include "expr.h"

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <regex.h>
#include <string>
#include <vector>

#include "messages.h"
#include "numbers.h"
#include "utf8.h"

namespace {

// Evaluates an infix expression with two stacks, one of values and one of pending operators. Each
// argument is classified by lex; a value is parsed by fromtext and pushed, while an operator first
// has apply reduce the pending ones that bind at least as tightly. What is left is reduced at the
// end, and exactly one value must remain, which run prints and turns into the exit status.
// Single-character tokens are their own character codes, so the named ones start at 128, above
// ASCII.
enum Token : int {
    VALUE = 128,
    GREATEREQUAL = 129,
    LESSEQUAL = 130,
    NOTEQUAL = 131,
};

// isstring tells which of the other two fields counts. A default Value is the integer 0, which
// match returns as it is for a failed match without groups.
struct Value {
    bool isstring = false;
    std::string text;
    int64_t number = 0;
};

// Higher binds tighter. Parentheses and values give 0, below every operator, so an open
// parenthesis stops the reducing loop in evaluate and a token before an operator can be tested for
// being one.
int precedence(int code)
{
    switch (code) {
    case '|': return 1;
    case '&': return 2;
    case '=': case '>': case '<': case GREATEREQUAL: case LESSEQUAL: case NOTEQUAL: return 3;
    case '+': case '-': return 4;
    case '*': case '/': case '%': return 5;
    case ':': return 6;
    default: return 0;
    }
}

[[noreturn]] void syntaxerror(const char *message)
{
    fatalmsgst(2, "syntax error: %s\n", message);
}

bool istrue(const Value &v)
{
    return v.isstring ? !v.text.empty() : v.number != 0;
}

std::string astext(const Value &v)
{
    if (v.isstring)
        return v.text;
    // The longest 64-bit number takes 20 characters with its sign, so the text is never cut.
    char buffer[1024];
    snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(v.number));
    return buffer;
}

Value integer(int64_t n)
{
    Value v;
    v.number = n;
    return v;
}

// An integer when strtonum takes the whole text as a 64-bit number, else a string.
Value fromtext(const char *text)
{
    const char *error = nullptr;
    long long n = strtonum(text, INT64_MIN, INT64_MAX, &error);
    Value v;
    if (error == nullptr) {
        v.number = n;
    } else {
        v.isstring = true;
        v.text = text;
    }
    return v;
}

int lex(const char *argument)
{
    const char *error = nullptr;
    strtonum(argument, INT64_MIN, INT64_MAX, &error);
    if (error == nullptr)
        return VALUE;
    // The test for an empty argument must come first: strchr would find the terminating NUL and
    // report a match.
    if (argument[0] != '\0' && argument[1] == '\0' && strchr("|&=><+-*/%():", argument[0]) != nullptr)
        return argument[0];
    if (strcmp(argument, ">=") == 0)
        return GREATEREQUAL;
    if (strcmp(argument, "<=") == 0)
        return LESSEQUAL;
    if (strcmp(argument, "!=") == 0)
        return NOTEQUAL;
    return VALUE;
}

int64_t needinteger(const Value &v)
{
    if (v.isstring)
        fatalmsgst(2, "syntax error: expected integer, got %s\n", v.text.c_str());
    return v.number;
}

// 64-bit arithmetic that never wraps: an overflow is an error, as division by zero is.
int64_t arithmetic(int op, int64_t a, int64_t b)
{
    int64_t r = 0;
    bool overflow = false;
    switch (op) {
    case '+': overflow = __builtin_add_overflow(a, b, &r); break;
    case '-': overflow = __builtin_sub_overflow(a, b, &r); break;
    case '*': overflow = __builtin_mul_overflow(a, b, &r); break;
    case '/':
    case '%':
        if (b == 0)
            fatalmsgst(2, "division by zero\n");
        if (b == -1) {
            // INT64_MIN / -1 has no 64-bit value; its remainder is 0.
            if (op == '%')
                return 0;
            // Dividing by -1 is done as a checked 0 - a: 8 gives -8, and only INT64_MIN overflows.
            overflow = __builtin_sub_overflow(int64_t{0}, a, &r);
            break;
        }
        // Division truncates toward zero: -7 / 2 is -3 and -7 % 2 is -1.
        r = op == '/' ? a / b : a % b;
        break;
    }
    if (overflow)
        fatalmsgst(2, "integer overflow\n");
    return r;
}

int compare(const Value &a, const Value &b)
{
    // Two integers compare by value, so 10 > 9; with a string on either side both compare as text,
    // so 10 < 9a because '1' sorts before '9'. Only the sign of the result has meaning.
    if (!a.isstring && !b.isstring)
        return a.number < b.number ? -1 : a.number > b.number;
    return strcmp(astext(a).c_str(), astext(b).c_str());
}

struct Regex {
    regex_t re;
    bool compiled = false;
    ~Regex()
    {
        // regfree may only be given a compiled expression, so match sets the flag after
        // needregcompst has returned.
        if (compiled)
            regfree(&re);
    }
};

// The pattern is anchored at the start and matched in characters, not bytes.
Value match(const Value &left, const Value &right)
{
    // Being static, this runs once, at the first match, and must come before the pattern is
    // compiled, since regcomp and regexec take their idea of a character from LC_CTYPE.
    static const bool characters = setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    (void)characters;
    std::string text = astext(left);
    std::string pattern(1, '^');
    pattern.append(astext(right));
    Regex r;
    needregcompst(3, &r.re, pattern.c_str(), 0);
    r.compiled = true;
    regmatch_t slots[2];
    bool groups = r.re.re_nsub > 0;
    Value v;
    // A failed match gives the empty string if the pattern has a group, else 0; both count as
    // false.
    if (regexec(&r.re, text.c_str(), 2, slots, 0) != 0) {
        if (groups)
            v.isstring = true;
        return v;
    }
    if (!groups)
        return integer(static_cast<int64_t>(utf8ncount(text.c_str() + slots[0].rm_so,
                                                        static_cast<size_t>(slots[0].rm_eo - slots[0].rm_so))));
    // A group that took no part in the match gives the empty string.
    if (slots[1].rm_so < 0) {
        v.isstring = true;
        return v;
    }
    std::string group = text.substr(static_cast<size_t>(slots[1].rm_so),
                                    static_cast<size_t>(slots[1].rm_eo - slots[1].rm_so));
    // Captured digits become an integer again: v12 matched with v\([0-9]*\) gives the number 12,
    // ready for arithmetic.
    return fromtext(group.c_str());
}

// Replaces the top two values by their result, written over the left one, so each call shortens
// the stack by one. A missing operand shows up here as too few values.
void apply(std::vector<Value> &values, int op)
{
    if (values.size() < 2)
        syntaxerror("missing expression or extra operator");
    Value right = std::move(values.back());
    values.pop_back();
    Value &left = values.back();
    Value result;
    switch (op) {
    case '+': case '-': case '*': case '/': case '%': {
        int64_t a = needinteger(left);
        int64_t b = needinteger(right);
        result = integer(arithmetic(op, a, b));
        break;
    }
    case '&':
        // Both operands were reduced before this point, so there is no short circuit: 1 | 1 / 0
        // still fails on the division.
        result = istrue(left) && istrue(right) ? left : integer(0);
        break;
    case '|':
        if (istrue(left))
            result = left;
        else if (right.isstring && !right.text.empty())
            result = right;
        else
            result = integer(right.isstring ? 0 : right.number);
        break;
    case '=': result = integer(compare(left, right) == 0); break;
    case '>': result = integer(compare(left, right) > 0); break;
    case '<': result = integer(compare(left, right) < 0); break;
    case GREATEREQUAL: result = integer(compare(left, right) >= 0); break;
    case LESSEQUAL: result = integer(compare(left, right) <= 0); break;
    case NOTEQUAL: result = integer(compare(left, right) != 0); break;
    case ':': result = match(left, right); break;
    }
    left = std::move(result);
}

Value evaluate(int count, char **arguments)
{
    std::vector<Value> values;
    std::vector<int> operators;
    values.reserve(static_cast<size_t>(count));
    operators.reserve(static_cast<size_t>(count));
    int previous = 0;
    for (int i = 0; i < count; i++) {
        int code = lex(arguments[i]);
        if (code == VALUE) {
            values.push_back(fromtext(arguments[i]));
        } else if (code == '(') {
            operators.push_back(code);
        } else if (code == ')') {
            if (previous == '(')
                syntaxerror("empty ( )");
            while (!operators.empty() && operators.back() != '(') {
                apply(values, operators.back());
                operators.pop_back();
            }
            if (operators.empty())
                syntaxerror("extra )");
            operators.pop_back();
        } else {
            if (precedence(previous) > 0)
                syntaxerror("extra operator");
            // Equal precedence reduces too, which makes operators group to the left: 8 - 3 - 2
            // becomes 5 - 2 at the second minus. In 1 + 2 * 3 the plus stays pending, so 2 * 3 is
            // applied first.
            while (!operators.empty() && precedence(operators.back()) >= precedence(code)) {
                apply(values, operators.back());
                operators.pop_back();
            }
            operators.push_back(code);
        }
        previous = code;
    }
    while (!operators.empty()) {
        // A parenthesis still pending here was never closed, since its partner would have removed
        // it.
        if (operators.back() == '(')
            syntaxerror("extra (");
        apply(values, operators.back());
        operators.pop_back();
    }
    if (values.empty())
        syntaxerror("missing expression");
    if (values.size() > 1)
        syntaxerror("extra expression");
    return values.back();
}

// The result on out; the status from its truth.
int run(int argc, char **argv, FILE *out)
{
    Value result = evaluate(argc - 1, argv + 1);
    if (result.isstring) {
        fputs(result.text.c_str(), out);
        putc('\n', out);
    } else {
        fprintf(out, "%lld\n", static_cast<long long>(result.number));
    }
    return istrue(result) ? 0 : 1;
}

} // namespace

// Goes through the same run as exprmain, so both evaluate alike.
int exprsandbox(int argc, char **argv)
{
    return catchfatalrun(run, argc, argv, 3);
}

int exprmain(int argc, char **argv)
{
    progname = argv[0];
    allocstatus = 3;
    int status = run(argc, argv, stdout);
    // Buffered output may fail only when it is flushed, and such a failure replaces the status of
    // the result.
    if (closecheck(stdout, "<stdout>"))
        return 3;
    return status;
}
