/*
 * Reads the source of a regular expression to learn which literal text its matches must hold, and
 * searches buffers for such text without the regex engine. plaintext takes patterns that are
 * nothing but text and anchors; requiredtext and alternativetexts scan token by token, step over
 * bracket expressions through bracketclose, and answer with nothing when unsure. For the search,
 * choosepivot picks a rare byte, and findtext and findtextfold take its position and share one
 * two-byte filter. No state is kept between calls.
 */
#include "patterns.h"

#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// ASCII only and independent of the locale, so bytes from 0x80 up pass through unchanged.
unsigned char lower(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

unsigned char upper(unsigned char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c;
}

// How common a byte is in ordinary text: lower is rarer.
int commonness(unsigned char c)
{
    // Runs from rarest to most common: 'z' scores 1, 'e' 26 and the space 27. Bytes not listed,
    // such as digits and punctuation, score 0 and count as rarest. NUL is tested first because
    // strchr would find the terminator.
    static const char order[] = "zqxjkvbpygfwmucldrhsnioate ";
    const char *at = c == 0 ? nullptr : strchr(order, lower(c));
    return at == nullptr ? 0 : static_cast<int>(at - order) + 1;
}

} // namespace

bool plaintext(std::string_view pattern, bool extended, PlainText &plain)
{
    // Gathered in locals and handed over only on success, so a false result leaves plain
    // untouched. The pattern ^a\.b$ gives the text a.b with both anchors set.
    std::string text;
    size_t i = 0, n = pattern.size();
    bool start = false, end = false;
    if (i < n && pattern[i] == '^') {
        start = true;
        i++;
    }
    for (; i < n; i++) {
        char c = pattern[i];
        // Only a closing dollar is an anchor; an earlier one falls through to the refusal below.
        if (c == '$' && i == n - 1) {
            end = true;
            break;
        }
        if (c == '\\') {
            // Other escapes, such as \( or \n, may be more than the character itself, so they make
            // the pattern not plain.
            if (i + 1 >= n || strchr(".*[]^$\\", pattern[i + 1]) == nullptr)
                return false;
            text += pattern[++i];
            continue;
        }
        if (c == '\0' || strchr(".[*^$", c) != nullptr || (extended && strchr("+?{}()|", c) != nullptr))
            return false;
        text += c;
    }
    plain.text = std::move(text);
    plain.anchorstart = start;
    plain.anchorend = end;
    return true;
}

size_t bracketclose(std::string_view pattern, size_t at)
{
    size_t n = pattern.size(), j = at + 1;
    if (j < n && pattern[j] == '^')
        j++;
    // A ']' right after '[' or '[^' is a member, not the close: for []a] opened at 0 the result is
    // 4.
    if (j < n && pattern[j] == ']')
        j++;
    while (j < n && pattern[j] != ']') {
        // Within [: [. or [= a ']' ends only the inner item. In [[:alpha:]] the scan jumps from 1
        // to 10 and the result is 11. An item that does not close leaves its '[' as an ordinary
        // member.
        if (pattern[j] == '[' && j + 1 < n && strchr(":.=", pattern[j + 1]) != nullptr) {
            char kind = pattern[j + 1];
            size_t close = j + 2;
            while (close + 1 < n && !(pattern[close] == kind && pattern[close + 1] == ']'))
                close++;
            if (close + 1 < n) {
                j = close + 2;
                continue;
            }
        }
        j++;
    }
    return j >= n ? std::string_view::npos : j + 1;
}

// Each pass reads one token, which either adds a character to run or ends it. For ab*cd the star
// takes b back out, leaving a, and the later cd wins as the longer run.
std::string requiredtext(std::string_view pattern, bool extended)
{
    std::string best, run;
    auto endrun = [&] {
        // Strictly longer, so the first of equally long runs is kept.
        if (run.size() > best.size())
            best = run;
        run.clear();
    };
    size_t n = pattern.size();
    int depth = 0;
    for (size_t i = 0; i < n;) {
        char c = pattern[i];
        bool quantifier = false, interval = false;
        std::string atom; // the plain character this token stands for, if any
        size_t next = i + 1;
        if (c == '\\') {
            if (i + 1 >= n)
                return "";
            char d = pattern[i + 1];
            next = i + 2;
            if (extended && strchr("(){}|?+", d) != nullptr) {
                // Escaped, these are ordinary characters of an extended expression.
                atom = d;
            } else if (d == '|') {
                // Inside a group it only chooses within the group, which breaks the run anyway.
                if (depth == 0)
                    return "";
            } else if (d == '(') {
                depth++;
            } else if (d == ')') {
                depth--;
            } else if (d == '?' || d == '+') {
                quantifier = true;
            } else if (d == '{') {
                quantifier = interval = true;
            } else if (strchr(".*[]^$\\/", d) != nullptr) {
                atom = d;
            }
        } else if (c == '[') {
            // A bracket expression can match different bytes, so it leaves atom empty and ends the
            // run. Stepping over it whole keeps its members from being read as operators.
            next = bracketclose(pattern, i);
            if (next == std::string_view::npos)
                return "";
        } else if (c == '*' || (extended && (c == '+' || c == '?'))) {
            quantifier = true;
        } else if (extended && c == '{') {
            quantifier = interval = true;
        } else if (extended && c == '|') {
            if (depth == 0)
                return "";
        } else if (extended && c == '(') {
            depth++;
        } else if (extended && c == ')' && depth > 0) {
            depth--;
        } else if (c != '.' && c != '^' && c != '$' && c != '\0') {
            // An extended ")" that closes no group is an ordinary character.
            atom = c;
        }
        // The counts are skipped so that the 2 of a{2} is not taken for text; the basic form \{2\}
        // also ends in '}'.
        if (interval) {
            size_t close = pattern.find('}', next);
            next = close == std::string_view::npos ? n : close + 1;
        }
        // Text in a group is not counted, since the group may be optional or hold alternatives.
        // The closing parenthesis brings depth back to 0 but has no atom, so it too ends the run
        // and what follows starts a new one.
        if (depth != 0) {
            endrun();
        } else if (quantifier) {
            // The atom before may be absent from a match.
            if (!run.empty())
                run.pop_back();
            // Plus and intervals are handled as if they allowed zero occurrences, which only
            // shortens the result.
            endrun();
        } else if (!atom.empty()) {
            // A quantifier right after makes this atom optional; the loop sees it next.
            run += atom;
        } else {
            endrun();
        }
        i = next;
    }
    endrun();
    return best;
}

// Splits at the bars outside groups and brackets, then asks requiredtext about each piece. The
// extended pattern foo|ba[rz] gives foo and ba.
std::vector<std::string> alternativetexts(std::string_view pattern, bool extended)
{
    std::vector<std::string_view> branches;
    size_t n = pattern.size(), start = 0;
    int depth = 0;
    for (size_t i = 0; i < n;) {
        char c = pattern[i];
        size_t next = i + 1;
        bool bar = false;
        if (c == '\\') {
            if (i + 1 >= n)
                return {};
            char d = pattern[i + 1];
            next = i + 2;
            if (!extended && d == '(')
                depth++;
            else if (!extended && d == ')')
                depth--;
            else if (!extended && d == '|')
                bar = depth == 0;
        } else if (c == '[') {
            next = bracketclose(pattern, i);
            if (next == std::string_view::npos)
                return {};
        } else if (extended && c == '(') {
            depth++;
        } else if (extended && c == ')' && depth > 0) {
            depth--;
        } else if (extended && c == '|') {
            bar = depth == 0;
        }
        if (bar) {
            branches.push_back(pattern.substr(start, i - start));
            start = next;
        }
        i = next;
    }
    if (branches.empty())
        return {};
    branches.push_back(pattern.substr(start));
    std::vector<std::string> texts;
    for (std::string_view b : branches) {
        texts.push_back(requiredtext(b, extended));
        // One branch that requires nothing empties the whole list, since a match through it need
        // not contain the text of another.
        if (texts.back().empty())
            return {};
    }
    return texts;
}

size_t choosepivot(std::string_view text)
{
    size_t best = 0;
    // The strict comparison keeps the first of equally rare bytes. In "the quick" the q, scoring
    // 2, wins at position 4; empty text gives 0.
    for (size_t k = 1; k < text.size(); k++)
        if (commonness(static_cast<unsigned char>(text[k])) < commonness(static_cast<unsigned char>(text[best])))
            best = k;
    return best;
}

// Candidates are the places where two bytes of the text, the pivot and one end,
// both match; sixteen places are tested at once, so frequent bytes cost little.
template <bool Fold>
const char *findtwo(std::string_view text, size_t pivot, const char *bytes, size_t length)
{
    // Needs at least two bytes of text and an input no shorter than the text, as both callers
    // check first; otherwise last would wrap around.
    size_t count = text.size();
    // The second probe is the last byte, or the first when the pivot is itself the last, so the
    // two positions differ.
    size_t k1 = pivot, k2 = pivot == count - 1 ? 0 : count - 1;
    unsigned char a = static_cast<unsigned char>(text[k1]), b = static_cast<unsigned char>(text[k2]);
    auto same = [&](const char *at) {
        if constexpr (Fold)
            return equalfold(at, text);
        else
            return memcmp(at, text.data(), count) == 0;
    };
    size_t i = 0, last = length - count; // the last place a match can start
#ifdef __SSE2__
    const __m128i a1 = _mm_set1_epi8(static_cast<char>(a)), b1 = _mm_set1_epi8(static_cast<char>(b));
    const __m128i a2 = _mm_set1_epi8(static_cast<char>(Fold ? upper(a) : a));
    const __m128i b2 = _mm_set1_epi8(static_cast<char>(Fold ? upper(b) : b));
    // The bound keeps both loads inside the input: the highest byte read is at i + 15 + count - 1,
    // at most length - 1. With 3 bytes of text in 100, last is 97, blocks start at 0 to 80, and
    // places 96 and 97 are left to the loop below.
    for (; i + 15 <= last; i += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i + k1));
        __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i + k2));
        __m128i hx = _mm_cmpeq_epi8(x, a1), hy = _mm_cmpeq_epi8(y, b1);
        if constexpr (Fold) {
            hx = _mm_or_si128(hx, _mm_cmpeq_epi8(x, a2));
            hy = _mm_or_si128(hy, _mm_cmpeq_epi8(y, b2));
        }
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(hx, hy)));
        // The lowest bit is the earliest place, so candidates are checked in order and the first
        // match is returned.
        while (mask != 0) {
            size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
            if (same(bytes + at))
                return bytes + at;
            mask &= mask - 1;
        }
    }
#endif
    for (; i <= last; i++) {
        unsigned char x = static_cast<unsigned char>(bytes[i + k1]), y = static_cast<unsigned char>(bytes[i + k2]);
        bool hit = Fold ? lower(x) == a && lower(y) == b : x == a && y == b;
        if (hit && same(bytes + i))
            return bytes + i;
    }
    return nullptr;
}

const char *findtext(std::string_view text, size_t pivot, const char *bytes, size_t length)
{
    // Checked before anything else so that the subtraction in findtwo cannot wrap; empty text then
    // matches at the start.
    if (length < text.size())
        return nullptr;
    if (text.empty())
        return bytes;
    if (text.size() == 1)
        return static_cast<const char *>(memchr(bytes, text[0], length));
    return findtwo<false>(text, pivot, bytes, length);
}

const char *findeither(const char *bytes, size_t length, unsigned char a, unsigned char b)
{
    // Reached from findtextfold when the byte has no other case, such as a digit.
    if (a == b)
        return static_cast<const char *>(memchr(bytes, a, length));
    size_t i = 0;
#ifdef __SSE2__
    const __m128i wanta = _mm_set1_epi8(static_cast<char>(a)), wantb = _mm_set1_epi8(static_cast<char>(b));
    for (; i + 16 <= length; i += 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
        int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, wanta), _mm_cmpeq_epi8(chunk, wantb)));
        if (mask != 0)
            return bytes + i + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    for (; i < length; i++) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == a || c == b)
            return bytes + i;
    }
    return nullptr;
}

bool equalfold(const char *bytes, std::string_view text)
{
    // Only the input side is folded, so a capital in text would not match. The caller makes sure
    // that text.size() bytes can be read.
    for (size_t i = 0; i < text.size(); i++)
        if (lower(static_cast<unsigned char>(bytes[i])) != static_cast<unsigned char>(text[i]))
            return false;
    return true;
}

const char *findtextfold(std::string_view text, size_t pivot, const char *bytes, size_t length)
{
    if (length < text.size())
        return nullptr;
    if (text.empty())
        return bytes;
    if (text.size() == 1)
        return findeither(bytes, length, static_cast<unsigned char>(text[0]),
                          upper(static_cast<unsigned char>(text[0])));
    return findtwo<true>(text, pivot, bytes, length);
}
