// tsort's tokens, graph and passes over arbitrary input: every name comes out once,
// and without a loop every pair keeps its order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../text/tsort.h"

namespace {

// Runs tsort on the input and checks its output against a second, simpler tokenizer. An odd number
// of words must give status 2. Otherwise the output lines become a map from name to position,
// which must hold exactly the distinct words, and with status 0 must also respect each pair.
bool separator(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The tokens as a plain reading sees them: a NUL ends what its line holds.
std::vector<std::string> tokens(const char *bytes, size_t size)
{
    std::vector<std::string> out;
    std::string current;
    bool skipping = false;
    for (size_t i = 0; i < size; i++) {
        char c = bytes[i];
        if (skipping) {
            skipping = c != '\n';
            continue;
        }
        // A NUL still completes the token before it, then drops the rest of the line: "a b\0c
        // d\ne" gives a, b and e.
        if (c == '\0' || separator(c)) {
            if (!current.empty())
                out.push_back(current);
            current.clear();
            skipping = c == '\0';
            continue;
        }
        current += c;
    }
    if (!current.empty())
        out.push_back(current);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 8192)
        return 0;
    std::unique_ptr<char[]> text(new char[size == 0 ? 1 : size]);
    memcpy(text.get(), data, size);
    std::string output;
    int status = tsortsandbox(text.get(), size, &output);
    std::vector<std::string> words = tokens(text.get(), size);
    if (words.size() % 2 != 0) {
        if (status != 2)
            abort();
        return 0;
    }
    std::map<std::string, size_t> place;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            abort();
        // The map's size before the insert is the line's position, from 0; a failed insert means a
        // name was printed twice.
        if (!place.emplace(output.substr(start, end - start), place.size()).second)
            abort();
        start = end + 1;
    }
    std::map<std::string, bool> distinct;
    for (const std::string &word : words) {
        if (place.count(word) == 0)
            abort();
        distinct[word] = true;
    }
    // Every word was found above, so equal sizes rule out extra names in the output.
    if (place.size() != distinct.size())
        abort();
    if (status == 0)
        for (size_t i = 0; i + 1 < words.size(); i += 2)
            if (words[i] != words[i + 1] && place[words[i]] > place[words[i + 1]])
                abort();
    return 0;
}
