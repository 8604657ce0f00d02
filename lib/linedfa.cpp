/*
 * Finds the next line in a buffer that at least one of a group of patterns matches. Each pattern
 * becomes a tree, the trees become nodes of one shared nondeterministic automaton, and sets of
 * those nodes become deterministic states the first time a scan needs them. All patterns are added
 * first, then dfafinish sorts the bytes into classes and makes the start state, and only then may
 * dfanextmatch run. A search fills the state cache as it goes, so it writes to the LineDfa too.
 * One pattern that is declined or grows too large makes the whole LineDfa unusable, not just
 * itself.
 */
#include "linedfa.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

using ByteSet = std::bitset<256>;

// Limits past which a pattern is left to regexec, and past which the cache of
// built states is thrown away and rebuilt from the state in hand.
constexpr size_t MAXNODES = 20000;
// A repeat copies its operand's nodes once per count, so nested repeats multiply: (a{255}){255}
// would need 65025 set nodes and runs into MAXNODES.
constexpr int MAXREPEAT = 255;
// With at most 256 classes per state, row offsets stay near 4000 * 256 = 1024000, well inside
// int32_t.
constexpr size_t MAXSTATES = 4000;

enum AstKind { AST_EMPTY, AST_SET, AST_BOL, AST_EOL, AST_ASSERT, AST_CONCAT, AST_ALT, AST_REPEAT };

// A parsed pattern that owns its subtrees by value. The default kind, AST_EMPTY, stands for an
// empty group such as () and adds no nodes.
struct Ast {
    AstKind kind = AST_EMPTY;
    ByteSet set;
    std::vector<Ast> children;
    int min = 0, max = 0; // AST_REPEAT; max -1 is unbounded; AST_ASSERT: the node kind in min
};

// The bytes of words: letters, digits and the underscore.
bool isword(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Thrown from any depth of the reader or the builder to give up on a pattern; dfaaddregex and
// addtree catch it and turn it into a false result.
struct Failed {};

enum NodeKind {
    NODE_SET, NODE_SPLIT, NODE_BOL, NODE_EOL, NODE_ACCEPT,
    NODE_WORDSTART, NODE_WORDEND, NODE_EDGE, NODE_NOTEDGE, // \< \> \b \B
};

// Relies on the four word assertions being the last members of NodeKind; a kind appended after
// them would count as an assertion too.
bool isassertion(int kind)
{
    return kind >= NODE_WORDSTART;
}

// Whether a word assertion holds between a byte of the kind before and one after.
bool holds(int kind, bool before, bool after)
{
    // The outside of a line counts as a non-word byte, so \< holds before a line's first letter
    // (false, true) and \> after its last one (true, false).
    switch (kind) {
    case NODE_WORDSTART: return !before && after;
    case NODE_WORDEND: return before && !after;
    case NODE_EDGE: return before != after;
    default: return before == after;
    }
}

// Only ASCII letters have a second case here; bytes from 0x80 up are left alone.
ByteSet single(unsigned char c, bool icase)
{
    ByteSet s;
    s.set(c);
    if (icase && c >= 'a' && c <= 'z')
        s.set(c - 32);
    if (icase && c >= 'A' && c <= 'Z')
        s.set(c + 32);
    return s;
}

// Adds the other case of each ASCII letter present, so {a, 1} becomes {A, a, 1}.
ByteSet folded(ByteSet s)
{
    for (int c = 'a'; c <= 'z'; c++)
        if (s.test(c) || s.test(c - 32)) {
            s.set(c);
            s.set(c - 32);
        }
    return s;
}

// Tests ASCII ranges without asking the process locale. Bytes from 0x80 up are in no class, so a
// negated bracket around a class contains them all. An unknown name throws on the first byte
// tried.
bool inclass(std::string_view name, int c)
{
    bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z', digit = c >= '0' && c <= '9';
    bool alpha = upper || lower, print = c >= 0x20 && c < 0x7f;
    if (name == "alpha") return alpha;
    if (name == "upper") return upper;
    if (name == "lower") return lower;
    if (name == "digit") return digit;
    if (name == "alnum") return alpha || digit;
    if (name == "xdigit") return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (name == "space") return c == ' ' || (c >= '\t' && c <= '\r');
    if (name == "blank") return c == ' ' || c == '\t';
    if (name == "punct") return print && c != ' ' && !alpha && !digit;
    if (name == "print") return print;
    if (name == "graph") return print && c != ' ';
    if (name == "cntrl") return c < 0x20 || c == 0x7f;
    throw Failed{};
}

// A recursive-descent reader of the platform's basic and extended syntax in
// the byte locale; anything it is not sure of throws Failed.
struct Parser {
    std::string_view p;
    size_t i = 0;
    bool extended, icase;
    // Groups now open. A closing parenthesis ends a branch only while this is above zero.
    int depth = 0;

    // Near the end of the pattern substr returns fewer bytes and the comparison is simply false,
    // but i must not be past p.size(), where substr throws.
    bool at(const char *text) const { return p.substr(i, strlen(text)) == text; }
    bool end() const { return i >= p.size(); }

    // Top of the grammar: alternation reads branches, a branch reads pieces, a piece reads an atom
    // with its quantifiers, and an atom that is a group comes back here. A lone branch is returned
    // without an AST_ALT around it.
    Ast parsealternation()
    {
        Ast alt;
        alt.kind = AST_ALT;
        alt.children.push_back(parsebranch());
        while (!end() && (extended ? at("|") : at("\\|"))) {
            i += extended ? 1 : 2;
            alt.children.push_back(parsebranch());
        }
        if (alt.children.size() == 1)
            return std::move(alt.children[0]);
        return alt;
    }

    bool branchend() const
    {
        if (end())
            return true;
        if (extended)
            return at("|") || (at(")") && depth > 0);
        return at("\\|") || (at("\\)") && depth > 0);
    }

    Ast parsebranch()
    {
        Ast seq;
        seq.kind = AST_CONCAT;
        bool first = true;
        while (!branchend()) {
            // branchend has already stopped at a parenthesis that closes an open group, so one
            // seen here has no partner.
            if (extended && at(")"))
                throw Failed{};
            // Basic syntax needs to know the first piece of a branch: there ^ is an anchor and *
            // an ordinary character.
            seq.children.push_back(parsepiece(first));
            first = false;
        }
        return seq;
    }

    // A quantifier at this point, with its bounds; false when there is none.
    bool quantifier(int &min, int &max)
    {
        if (end())
            return false;
        if (at("*")) {
            i++;
            min = 0, max = -1;
            return true;
        }
        if (extended ? at("+") : at("\\+")) {
            i += extended ? 1 : 2;
            min = 1, max = -1;
            return true;
        }
        if (extended ? at("?") : at("\\?")) {
            i += extended ? 1 : 2;
            min = 0, max = 1;
            return true;
        }
        if (extended ? at("{") : at("\\{")) {
            i += extended ? 1 : 2;
            // No digits read as 0, so {,3} gives 0 to 3; {2} gives 2 to 2, and {2,} gives 2 with
            // max -1 for no upper bound.
            min = readnumber(0);
            max = min;
            if (!end() && p[i] == ',') {
                i++;
                max = !end() && p[i] >= '0' && p[i] <= '9' ? readnumber(0) : -1;
            }
            if (extended ? !at("}") : !at("\\}"))
                throw Failed{};
            i += extended ? 1 : 2;
            if (min > MAXREPEAT || max > MAXREPEAT || (max != -1 && max < min))
                throw Failed{};
            return true;
        }
        return false;
    }

    int readnumber(int value)
    {
        while (!end() && p[i] >= '0' && p[i] <= '9') {
            value = value * 10 + (p[i] - '0');
            // Stops long before int could overflow; the real limit, MAXREPEAT, is checked by the
            // caller once both bounds are read.
            if (value > 100000)
                throw Failed{};
            i++;
        }
        return value;
    }

    // Reads an atom, then wraps it once per quantifier from the inside out: in extended syntax a+*
    // becomes a repeat 0 to unbounded around a repeat 1 to unbounded.
    Ast parsepiece(bool first)
    {
        bool anchor = false;
        Ast atom = parseatom(first, anchor);
        int min, max;
        int count = 0;
        while (quantifier(min, max)) {
            // Stacked quantifiers and quantified anchors: left to regexec.
            if (anchor || (!extended && count > 0))
                throw Failed{};
            Ast repeat;
            repeat.kind = AST_REPEAT;
            repeat.min = min;
            repeat.max = max;
            repeat.children.push_back(std::move(atom));
            atom = std::move(repeat);
            count++;
        }
        return atom;
    }

    Ast setof(ByteSet s)
    {
        Ast a;
        a.kind = AST_SET;
        a.set = s;
        return a;
    }

    // Must not be called at the end of a branch, since it reads p[i] at once. Sets anchor for
    // atoms that match a position rather than a byte, which parsepiece then refuses to repeat.
    Ast parseatom(bool first, bool &anchor)
    {
        char c = p[i];
        if (extended) {
            if (c == '*' || c == '+' || c == '?' || c == '{')
                throw Failed{};
            if (c == '(') {
                i++;
                depth++;
                Ast inner = at(")") ? Ast{} : parsealternation();
                if (!at(")"))
                    throw Failed{};
                i++;
                depth--;
                return inner;
            }
            if (c == '^' || c == '$') {
                i++;
                anchor = true;
                Ast a;
                a.kind = c == '^' ? AST_BOL : AST_EOL;
                return a;
            }
        } else {
            if (at("\\(")) {
                i += 2;
                depth++;
                Ast inner = at("\\)") ? Ast{} : parsealternation();
                if (!at("\\)"))
                    throw Failed{};
                i += 2;
                depth--;
                return inner;
            }
            if (c == '^' && first) {
                i++;
                anchor = true;
                Ast a;
                a.kind = AST_BOL;
                // A star right after a leading anchor is an ordinary character.
                if (at("*")) {
                    Ast seq;
                    seq.kind = AST_CONCAT;
                    seq.children.push_back(std::move(a));
                    i++;
                    seq.children.push_back(setof(single('*', icase)));
                    anchor = false;
                    return seq;
                }
                return a;
            }
            if (c == '$') {
                i++;
                // The dollar is already passed, so this asks what follows it: in basic syntax a$
                // and a$\|b end in an anchor, while in a$b the dollar is an ordinary byte.
                if (branchend()) {
                    anchor = true;
                    Ast a;
                    a.kind = AST_EOL;
                    return a;
                }
                return setof(single('$', icase));
            }
            if (c == '*' && first) {
                i++;
                return setof(single('*', icase));
            }
            if (c == '*' || at("\\{") || at("\\+") || at("\\?"))
                throw Failed{};
        }
        if (c == '.') {
            i++;
            // The set holds newline and NUL too, but step handles those two classes before it
            // looks at sets, so a dot cannot carry a match across a line's end.
            return setof(ByteSet().set());
        }
        if (c == '[')
            return setof(parsebracket());
        if (c == '\\') {
            if (i + 1 >= p.size())
                throw Failed{};
            char d = p[i + 1];
            // Back references such as \1 cannot be expressed by a finite automaton, and \` and \'
            // have no node kind here.
            if ((d >= '0' && d <= '9') || strchr("`'", d) != nullptr || d == '\0')
                throw Failed{};
            if (!extended && strchr("(){}|+?", d) != nullptr)
                throw Failed{};
            // Ignoring case, the platform does not fold an escaped letter the usual way.
            if (icase && ((d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z')))
                throw Failed{};
            i += 2;
            if (d == '<' || d == '>' || d == 'b' || d == 'B') {
                anchor = true;
                Ast a;
                a.kind = AST_ASSERT;
                a.min = d == '<' ? NODE_WORDSTART : d == '>' ? NODE_WORDEND : d == 'b' ? NODE_EDGE : NODE_NOTEDGE;
                return a;
            }
            if (d == 'w' || d == 'W' || d == 's' || d == 'S') {
                ByteSet set;
                for (int c = 0; c < 256; c++)
                    if (d == 'w' || d == 'W' ? isword(c) : inclass("space", c))
                        set.set(static_cast<size_t>(c));
                return setof(d == 'W' || d == 'S' ? ~set : set);
            }
            return setof(single(static_cast<unsigned char>(d), icase));
        }
        if (c == '\0')
            throw Failed{};
        i++;
        return setof(single(static_cast<unsigned char>(c), icase));
    }

    // One character of a bracket expression, a collating element of one character included.
    int bracketchar()
    {
        // Exactly one byte may stand between [. and .], so the closing pair has to be found three
        // places after the opening bracket.
        if (at("[.")) {
            size_t close = p.find(".]", i + 2);
            if (close != i + 3)
                throw Failed{};
            int c = static_cast<unsigned char>(p[i + 2]);
            i = close + 2;
            return c;
        }
        return static_cast<unsigned char>(p[i++]);
    }

    ByteSet parsebracket()
    {
        i++;
        bool negate = false;
        if (!end() && p[i] == '^') {
            negate = true;
            i++;
        }
        ByteSet s;
        bool firstitem = true;
        for (;;) {
            if (end())
                throw Failed{};
            // A ] directly after [ or [^ is a member, so []a] is the set of ] and a.
            if (p[i] == ']' && !firstitem) {
                i++;
                break;
            }
            firstitem = false;
            if (at("[:")) {
                size_t close = p.find(":]", i + 2);
                if (close == std::string_view::npos)
                    throw Failed{};
                std::string_view name = p.substr(i + 2, close - i - 2);
                for (int c = 0; c < 256; c++)
                    if (inclass(name, c))
                        s.set(c);
                i = close + 2;
                // A class cannot be the low end of a range; a dash after it is accepted only as
                // the last member, as in [[:digit:]-].
                if (at("-") && !at("-]"))
                    throw Failed{};
                continue;
            }
            if (at("[=")) {
                size_t close = p.find("=]", i + 2);
                if (close != i + 3)
                    throw Failed{};
                s.set(static_cast<unsigned char>(p[i + 2]));
                i = close + 2;
                if (at("-") && !at("-]"))
                    throw Failed{};
                continue;
            }
            int lo = bracketchar();
            if (at("-") && !at("-]")) {
                i++;
                if (at("[=") || at("[:"))
                    throw Failed{};
                int hi = bracketchar();
                // Ignoring case, the platform compares the upper-case forms.
                if (icase) {
                    // Folding both ends can reverse a range: [_-z] runs from 95 to 122 as written,
                    // but ignoring case it becomes 95 to 90 and is declined below.
                    lo = lo >= 'a' && lo <= 'z' ? lo - 32 : lo;
                    hi = hi >= 'a' && hi <= 'z' ? hi - 32 : hi;
                }
                if (lo > hi || lo >= 0x80 || hi >= 0x80)
                    throw Failed{};
                // and a byte is in the range when its upper-case form is.
                for (int c = 0; c < 256; c++) {
                    int u = icase && c >= 'a' && c <= 'z' ? c - 32 : c;
                    if (u >= lo && u <= hi)
                        s.set(c);
                }
                if (at("-") && !at("-]"))
                    throw Failed{};
            } else {
                s.set(lo);
            }
        }
        // Folding must come before negation. Ignoring case, [^a] folds to {A, a} and then excludes
        // both; flipped first, the set would still hold A and folding would bring a back.
        if (icase)
            s = folded(s);
        if (negate)
            s.flip();
        return s;
    }
};


// One node of the nondeterministic automaton. Links are indexes into LineDfaData::nodes, not
// pointers, because that vector moves as it grows; -1 means no link.
struct Node {
    NodeKind kind;
    int set = -1;          // NODE_SET: index into the sets
    int out = -1, out2 = -1;
};

// Table entries that are not rows. All are negative, so the scan tells them from a real next state
// with a single test for next >= 0.
constexpr int32_t UNKNOWN = -1, MATCHED = -2, LINEDEAD = -3;

// A deterministic state: the nodes a match could be at after the bytes read so far, with the facts
// about the place that anchors and word assertions still need.
struct DfaState {
    std::vector<int> nodes; // sorted: set and accept nodes, and the assertions waiting
    bool eolaccepts = false;
    bool atbol = false;     // the start of the line
    bool prevword = false;  // the byte before was a word byte
};

// Where a closure is taken: at the line's start or end, and whether word
// assertions are decided (the bytes on both sides known) or left waiting.
struct Place {
    bool atbol = false, ateol = false, decide = false, before = false, after = false;
};

} // namespace

struct LineDfaData {
    std::vector<Node> nodes;
    std::vector<ByteSet> sets;
    // The first node of each pattern. All of them enter every closure that begins a match, which
    // is how one scan looks for all patterns together.
    std::vector<int> starts;
    // Turns false at the first declined pattern and is not set back; later additions then fail at
    // once and dfafinish builds nothing.
    bool usable = true;
    // The automaton.
    unsigned char classof[256];
    int classes = 0;
    int newlineclass = 0, nulclass = 0;
    std::vector<std::vector<bool>> setclass; // per set, per class: in it
    std::vector<bool> wordclass;             // per class: its bytes are word bytes
    // Only with word assertions does a state need to know the byte before it;
    // without them, telling the two apart would only split states.
    bool assertions = false;
    std::vector<DfaState> states;
    // Finds the state already made for a set of nodes, under the key that intern composes.
    std::map<std::vector<int>, int32_t> known;
    // One row of `classes` entries per state. An entry holds the next state's row offset, id *
    // classes, not its id: with 5 classes, state 3 is stored as 15.
    std::vector<int32_t> table;
    // Per state: 0 not yet known, 1 no skip, else 2 with the byte ranges that leave it.
    struct Skip {
        int kind = 0;
        int count = 0;
        unsigned char lo[3], hi[3];
    };
    std::vector<Skip> skips;
    bool startaccepts = false;

    int addnode(Node n)
    {
        if (nodes.size() >= MAXNODES)
            throw Failed{};
        nodes.push_back(n);
        return static_cast<int>(nodes.size() - 1);
    }

    // Builds the fragment for the tree; returns its first node and sets the
    // node whose `out` is left open (always a split with out2 unused, or a set).
    int build(const Ast &a, int next)
    {
        // Works from the back: next is the node to go on to after this tree, so each fragment is
        // joined to its successor as it is made, and the result is the fragment's entry. An empty
        // tree just returns next.
        switch (a.kind) {
        case AST_EMPTY:
            return next;
        case AST_SET: {
            // Equal sets share one index, so the copies made by a repeat do not lengthen the
            // signatures in dfafinish.
            auto found = std::find(sets.begin(), sets.end(), a.set);
            int index = static_cast<int>(found - sets.begin());
            if (found == sets.end())
                sets.push_back(a.set);
            return addnode({NODE_SET, index, next, -1});
        }
        case AST_BOL:
            return addnode({NODE_BOL, -1, next, -1});
        case AST_EOL:
            return addnode({NODE_EOL, -1, next, -1});
        case AST_ASSERT:
            assertions = true;
            return addnode({static_cast<NodeKind>(a.min), -1, next, -1});
        case AST_CONCAT:
            for (size_t k = a.children.size(); k-- > 0;)
                next = build(a.children[k], next);
            return next;
        case AST_ALT: {
            int first = build(a.children.back(), next);
            // Chains the alternatives from last to first: a|b|c becomes a split to a or to a
            // second split between b and c, all of them leading to the same next.
            for (size_t k = a.children.size() - 1; k-- > 0;)
                first = addnode({NODE_SPLIT, -1, build(a.children[k], next), first});
            return first;
        }
        case AST_REPEAT: {
            const Ast &x = a.children[0];
            int tail = next;
            if (a.max == -1) {
                int loop = addnode({NODE_SPLIT, -1, -1, next});
                // The body leads back to the split, which either enters it again or leaves to
                // next. Build can move nodes, so the node is addressed by index; the right side of
                // an assignment is evaluated first.
                nodes[static_cast<size_t>(loop)].out = build(x, loop);
                tail = loop;
            } else {
                // Each optional copy can be skipped straight to next. For a{2,4} this makes two
                // nested optional copies, and the loop below puts two required ones in front.
                for (int k = a.min; k < a.max; k++)
                    tail = addnode({NODE_SPLIT, -1, build(x, tail), next});
            }
            for (int k = 0; k < a.min; k++)
                tail = build(x, tail);
            return tail;
        }
        }
        return next;
    }

    // Follows the links that consume no byte from n and adds to out the nodes where a match has to
    // wait. Seen is shared by the calls that build one set, so nodes are not added twice and loops
    // with an empty body, as in (a*)*, come to an end.
    void closure(std::vector<int> &out, std::vector<char> &seen, int n, const Place &at)
    {
        bool atbol = at.atbol, ateol = at.ateol;
        std::vector<int> stack{n};
        while (!stack.empty()) {
            int k = stack.back();
            stack.pop_back();
            if (k < 0 || seen[static_cast<size_t>(k)])
                continue;
            seen[static_cast<size_t>(k)] = 1;
            const Node &node = nodes[static_cast<size_t>(k)];
            switch (node.kind) {
            case NODE_SPLIT:
                stack.push_back(node.out2);
                stack.push_back(node.out);
                break;
            case NODE_BOL:
                // Away from the line's start this path is dropped for good, unlike $, which waits
                // in the state because the end may still come.
                if (atbol)
                    stack.push_back(node.out);
                break;
            case NODE_EOL:
                if (ateol)
                    stack.push_back(node.out);
                else
                    out.push_back(k);
                break;
            case NODE_WORDSTART: case NODE_WORDEND: case NODE_EDGE: case NODE_NOTEDGE:
                // The byte after this place is not read yet, so the assertion itself stays in the
                // set until step or acceptsatend knows both sides.
                if (!at.decide)
                    out.push_back(k);
                else if (holds(node.kind, at.before, at.after))
                    stack.push_back(node.out);
                break;
            default:
                out.push_back(k);
            }
        }
    }

    bool hasaccept(const std::vector<int> &set) const
    {
        for (int k : set)
            if (nodes[static_cast<size_t>(k)].kind == NODE_ACCEPT)
                return true;
        return false;
    }

    // Whether a match ends at the end of the line, given the state's nodes.
    bool acceptsatend(const std::vector<int> &set, bool atbol, bool prevword)
    {
        std::vector<int> out;
        std::vector<char> seen(nodes.size(), 0);
        // At the end of the line $ passes, and word assertions are decided with the line's end as
        // a non-word byte.
        Place end{atbol, true, true, prevword, false};
        for (int k : set) {
            const Node &node = nodes[static_cast<size_t>(k)];
            if (node.kind == NODE_ACCEPT)
                return true;
            if (node.kind == NODE_EOL || isassertion(node.kind))
                closure(out, seen, k, end);
        }
        return hasaccept(out);
    }

    // Returns the id of the state for these nodes and makes it if it is new. Sorting and removing
    // duplicates gives equal sets equal keys whatever order closure found them in. A new state can
    // move states, skips and table, so references into them do not survive the call.
    int32_t intern(std::vector<int> set, bool atbol, bool prevword)
    {
        std::sort(set.begin(), set.end());
        set.erase(std::unique(set.begin(), set.end()), set.end());
        // The line's start differs from a later place with the same nodes.
        std::vector<int> key = set;
        // Node indexes are never negative, so the marks -1 and -2 cannot be confused with one.
        if (atbol)
            key.push_back(-1);
        if (prevword)
            key.push_back(-2);
        auto found = known.find(key);
        if (found != known.end())
            return found->second;
        DfaState s;
        s.eolaccepts = acceptsatend(set, atbol, prevword);
        s.atbol = atbol;
        s.prevword = prevword;
        s.nodes = std::move(set);
        int32_t id = static_cast<int32_t>(states.size());
        known.emplace(std::move(key), id);
        states.push_back(std::move(s));
        skips.emplace_back();
        // Rows are only appended: existing entries keep their place and the new row begins as
        // UNKNOWN.
        table.resize(states.size() * static_cast<size_t>(classes), UNKNOWN);
        return id;
    }

    // Empties the cache and makes the start state again. It is the first one interned, so it is
    // always id 0 and row 0, which step and dfanextmatch rely on.
    void makestart()
    {
        states.clear();
        known.clear();
        table.clear();
        skips.clear();
        std::vector<int> set;
        std::vector<char> seen(nodes.size(), 0);
        for (int s : starts)
            closure(set, seen, s, Place{true, false, false, false, false});
        // True when some pattern needs no byte at all, as a* or ^ do; every line then matches.
        startaccepts = hasaccept(set);
        intern(std::move(set), true, false);
    }

    // The transition of the state on the byte class, built on first use.
    int32_t step(int32_t from, int cls)
    {
        // The end of the text in a line is settled by eolaccepts. Without a match, newline leads
        // to row 0 for the next line, while after a NUL the rest of the line is passed over.
        if (cls == newlineclass || cls == nulclass) {
            int32_t to = states[static_cast<size_t>(from)].eolaccepts ? MATCHED : (cls == nulclass ? LINEDEAD : 0);
            table[static_cast<size_t>(from) * static_cast<size_t>(classes) + static_cast<size_t>(cls)] = to;
            return to;
        }
        std::vector<int> set;
        std::vector<char> seen(nodes.size(), 0);
        const DfaState &state = states[static_cast<size_t>(from)];
        // Copied because interning a state or emptying the cache below invalidates the reference
        // to it.
        std::vector<int> source = state.nodes;
        bool sourceatbol = state.atbol, sourceword = state.prevword;
        bool word = assertions && wordclass[static_cast<size_t>(cls)];
        // The byte now known decides the word assertions waiting before it.
        std::vector<int> ready;
        std::vector<char> decided(nodes.size(), 0);
        Place here{sourceatbol, false, true, sourceword, word};
        for (int k : source) {
            if (isassertion(nodes[static_cast<size_t>(k)].kind))
                closure(ready, decided, k, here);
            else
                ready.push_back(k);
        }
        bool endedbefore = false;
        for (int k : ready) {
            const Node &node = nodes[static_cast<size_t>(k)];
            // A waiting assertion has led to the accept node, so the match ended before this byte:
            // a\> on "a b" is found at the space.
            if (node.kind == NODE_ACCEPT)
                endedbefore = true;
            if (node.kind == NODE_SET && setclass[static_cast<size_t>(node.set)][static_cast<size_t>(cls)])
                closure(set, seen, node.out, Place{});
        }
        // A match may start at any byte.
        for (int s : starts)
            closure(set, seen, s, Place{});
        int32_t to;
        // The scan asks only whether a line matches, so accepting ends it at once and no longer
        // match is sought. An empty set means no pattern can match in this line any more, as for
        // ^ab after an x.
        if (endedbefore || hasaccept(set)) {
            to = MATCHED;
        } else if (set.empty()) {
            to = LINEDEAD;
        } else {
            // Emptying the cache renumbers the states, so the source state is interned again
            // before its row is written; the start state is simply 0. The state for set is made
            // after that, in the new numbering.
            if (states.size() >= MAXSTATES) {
                bool wasstart = from == 0;
                makestart();
                from = wasstart ? 0 : intern(source, sourceatbol, sourceword);
            }
            to = intern(std::move(set), false, word) * classes;
        }
        table[static_cast<size_t>(from) * static_cast<size_t>(classes) + static_cast<size_t>(cls)] = to;
        return to;
    }
};

namespace {

// The bytes on which the state goes elsewhere, as at most three ranges, when
// every transition of the state can be known without emptying the cache.
const LineDfaData::Skip &skipof(LineDfaData &d, int32_t row)
{
    size_t id = static_cast<size_t>(row / d.classes);
    // Used only up to the loop: step can add to skips and move it, which is why the result is
    // stored and returned by index.
    LineDfaData::Skip &known = d.skips[id];
    if (known.kind != 0)
        return known;
    LineDfaData::Skip skip;
    skip.kind = 1;
    // Each call of step adds at most one state, so with this much room the loop cannot empty the
    // cache and change the meaning of row.
    if (d.states.size() + static_cast<size_t>(d.classes) < MAXSTATES) {
        std::vector<bool> leaves(static_cast<size_t>(d.classes));
        for (int cls = 0; cls < d.classes; cls++) {
            int32_t next = d.table[static_cast<size_t>(row + cls)];
            if (next == UNKNOWN)
                next = d.step(static_cast<int32_t>(id), cls);
            leaves[static_cast<size_t>(cls)] = next != row;
        }
        skip.kind = 2;
        for (int c = 0; c < 256 && skip.kind == 2; c++) {
            // For the pattern a, the state after an x leaves on NUL, newline and a, which is
            // exactly three ranges. Ignoring case, A makes a fourth and the state gets no skip.
            if (!leaves[d.classof[c]])
                continue;
            if (skip.count > 0 && skip.hi[skip.count - 1] == c - 1) {
                skip.hi[skip.count - 1] = static_cast<unsigned char>(c);
            } else if (skip.count == 3) {
                skip.kind = 1;
            } else {
                skip.lo[skip.count] = skip.hi[skip.count] = static_cast<unsigned char>(c);
                skip.count++;
            }
        }
    }
    d.skips[id] = skip;
    return d.skips[id];
}

bool inranges(const LineDfaData::Skip &skip, unsigned char c)
{
    for (int k = 0; k < skip.count; k++)
        if (c >= skip.lo[k] && c <= skip.hi[k])
            return true;
    return false;
}

// The first byte at or after p in one of the ranges, or end.
const unsigned char *skipto(const LineDfaData::Skip &skip, const unsigned char *p, const unsigned char *end)
{
#ifdef __SSE2__
    __m128i lo[3], width[3];
    // A range test in unsigned bytes: x - lo wraps, and subtracting the width with saturation
    // gives 0 only inside the range. For a to c the width is 2: b gives 1 - 2, held at 0, d gives
    // 1, and A gives 224 - 2 = 222.
    for (int k = 0; k < skip.count; k++) {
        lo[k] = _mm_set1_epi8(static_cast<char>(skip.lo[k]));
        width[k] = _mm_set1_epi8(static_cast<char>(skip.hi[k] - skip.lo[k]));
    }
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        __m128i hit = zero;
        for (int k = 0; k < skip.count; k++)
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(x, lo[k]), width[k]), zero));
        int mask = _mm_movemask_epi8(hit);
        // Bit k of the mask belongs to byte p[k], so the lowest set bit is the first hit.
        if (mask != 0)
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    // Takes the last bytes, fewer than sixteen, one at a time, so that no load reaches beyond end.
    while (p < end && !inranges(skip, *p))
        p++;
    return p;
}

} // namespace

LineDfa::LineDfa() : data(std::make_unique<LineDfaData>()) {}
LineDfa::~LineDfa() = default;

namespace {

// Builds back to front: accept node, then $ if whole, then the tree, then ^. The anchors enclose
// the complete tree, so with whole, a|b needs the line to be a or b.
bool addtree(LineDfa &dfa, const Ast &tree, bool whole)
{
    LineDfaData &d = *dfa.data;
    if (!d.usable)
        return false;
    size_t mark = d.nodes.size(), setmark = d.sets.size();
    try {
        int accept = d.addnode({NODE_ACCEPT, -1, -1, -1});
        int next = accept;
        if (whole)
            next = d.addnode({NODE_EOL, -1, next, -1});
        int first = d.build(tree, next);
        if (whole)
            first = d.addnode({NODE_BOL, -1, first, -1});
        // Entered last, so a build that throws leaves no start behind that points at removed
        // nodes.
        d.starts.push_back(first);
        return true;
    } catch (Failed &) {
        d.nodes.resize(mark);
        d.sets.resize(setmark);
        d.usable = false;
        return false;
    }
}

} // namespace

bool dfaaddregex(LineDfa &dfa, std::string_view pattern, bool extended, bool icase, bool whole)
{
    Ast tree;
    try {
        Parser parser{pattern, 0, extended, icase};
        tree = parser.parsealternation();
        if (!parser.end())
            throw Failed{};
    } catch (Failed &) {
        dfa.data->usable = false;
        return false;
    }
    return addtree(dfa, tree, whole);
}

// Makes the tree directly, one set per byte, so no byte of the text has a special meaning. An
// empty text builds to nothing but the accept node, between anchors if whole.
bool dfaaddfixed(LineDfa &dfa, std::string_view text, bool icase, bool whole)
{
    Ast tree;
    tree.kind = AST_CONCAT;
    for (char c : text) {
        Ast a;
        a.kind = AST_SET;
        a.set = single(static_cast<unsigned char>(c), icase);
        tree.children.push_back(std::move(a));
    }
    return addtree(dfa, tree, whole);
}

void dfafinish(LineDfa &dfa)
{
    LineDfaData &d = *dfa.data;
    if (!d.usable)
        return;
    // Bytes that every set treats alike share a class; newline and NUL have their own.
    std::map<std::vector<bool>, int> signatures;
    // The signature lists each distinction the automaton can make about a byte. For the single
    // pattern a there are four classes: NUL, newline, a, and everything else.
    for (int c = 0; c < 256; c++) {
        std::vector<bool> signature;
        signature.push_back(c == '\n');
        signature.push_back(c == '\0');
        signature.push_back(d.assertions && isword(c));
        for (const ByteSet &s : d.sets)
            signature.push_back(s.test(static_cast<size_t>(c)));
        // The size is taken before the insertion, so a new signature gets the next free number and
        // a known one keeps its own. At most 256 classes arise, numbered 0 to 255, which fits
        // classof.
        auto found = signatures.emplace(signature, static_cast<int>(signatures.size())).first;
        d.classof[c] = static_cast<unsigned char>(found->second);
    }
    d.classes = static_cast<int>(signatures.size());
    d.newlineclass = d.classof[static_cast<unsigned char>('\n')];
    d.nulclass = d.classof[0];
    d.wordclass.assign(static_cast<size_t>(d.classes), false);
    // With assertions, a class is all word bytes or none, so one byte settles it. Without them a
    // class may be mixed, and step does not read this.
    for (int c = 0; c < 256; c++)
        if (isword(c))
            d.wordclass[d.classof[c]] = true;
    d.setclass.assign(d.sets.size(), std::vector<bool>(static_cast<size_t>(d.classes), false));
    for (size_t k = 0; k < d.sets.size(); k++)
        for (int c = 0; c < 256; c++)
            if (d.sets[k].test(static_cast<size_t>(c)))
                d.setclass[k][d.classof[c]] = true;
    d.makestart();
}

// Returns a place within the first matching line, not the start of the match: ab in "xxab" is
// reported at the b. From must be at the start of a line. An end-of-line match is taken on the
// newline or NUL itself, so a$ needs the last line to have one.
const char *dfanextmatch(LineDfa &dfa, const char *from, const char *to)
{
    LineDfaData &d = *dfa.data;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(from);
    const unsigned char *end = reinterpret_cast<const unsigned char *>(to);
    if (d.startaccepts)
        return from < to ? from : nullptr;
    // Transitions hold the row of the next state, so the loop does no multiplication.
    const int32_t *table = d.table.data();
    const unsigned char *classof = d.classof;
    int32_t row = 0;
    while (p < end) {
        int cls = classof[*p];
        int32_t next = table[row + cls];
        if (next == UNKNOWN) {
            // Dividing by classes turns the row back into a state id. The call may enlarge or
            // empty the table, so the pointer is fetched again.
            next = d.step(row / d.classes, cls);
            table = d.table.data();
        }
        if (next >= 0) {
            if (next == row) {
                // A state that most bytes leave alone: pass them sixteen at a time.
                const LineDfaData::Skip &skip = skipof(d, row);
                // Finding the ranges may run step for classes not seen yet, and so move the table.
                table = d.table.data();
                if (skip.kind == 2) {
                    // The byte at p is known to keep the state, so the search begins one further
                    // on, and row stays as it is.
                    p = skipto(skip, p + 1, end);
                    continue;
                }
            }
            row = next;
            p++;
            continue;
        }
        // The byte at p decided the match. It may be the newline itself, which still belongs to
        // the matching line.
        if (next == MATCHED)
            return reinterpret_cast<const char *>(p);
        // The text ended at a NUL, or no match can end in this line: on to the next.
        const void *newline = memchr(p, '\n', static_cast<size_t>(end - p));
        // No newline is left, so there is no further line to try.
        if (newline == nullptr)
            return nullptr;
        p = static_cast<const unsigned char *>(newline) + 1;
        row = 0;
    }
    return nullptr;
}
