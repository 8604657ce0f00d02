// grep's fast paths against regexec: random patterns (basic or extended, with
// -i, -w, -x, -v and -F picked by the first byte) over short inputs must
// select exactly the lines that the plain string calls and regexec select.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../../text/grep.h"
#include "sed_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 512 || regexblowup(data, size))
        return 0;
    unsigned flags = data[0] & (GREP_EXTENDED | GREP_FIXED | GREP_ICASE | GREP_INVERT | GREP_WORDS | GREP_WHOLE);
    const char *patterns = reinterpret_cast<const char *>(data + 1);
    size_t rest = size - 1;
    const char *nul = static_cast<const char *>(memchr(patterns, '\0', rest));
    size_t length = nul == nullptr ? rest : static_cast<size_t>(nul - patterns);
    const char *input = nul == nullptr ? patterns + rest : nul + 1;
    size_t inputlength = patterns + rest - input;

    std::string want, fast, automaton;
    int status = grepsandbox(patterns, length, input, inputlength, flags, GREP_REFERENCE, want);
    if (status == 2)
        return 0;
    int faststatus = grepsandbox(patterns, length, input, inputlength, flags, GREP_FAST, fast);
    int dfastatus = grepsandbox(patterns, length, input, inputlength, flags, GREP_AUTOMATON, automaton);
    if (fast != want || faststatus != status || automaton != want || dfastatus != status) {
        fprintf(stderr, "flags %u patterns [%.*s]\nwant [%s]\nfast [%s]\nautomaton [%s]\n", flags,
                static_cast<int>(length), patterns, want.c_str(), fast.c_str(), automaton.c_str());
        abort();
    }
    return 0;
}
