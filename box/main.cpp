// korel-box: pick a utility by the name the program was started under.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "table.h"

namespace {

// The text after the last slash, trailing slashes ignored; "." when there is no word.
std::string_view basenameof(const char *word)
{
    if (word == nullptr)
        return ".";
    std::string_view path(word);
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    size_t slash = path.rfind('/');
    if (slash != std::string_view::npos && path.size() > 1)
        path.remove_prefix(slash + 1);
    return path;
}

int listnames()
{
    // Table order, so "[" comes first; "install" is left out.
    std::string line;
    for (size_t i = 0; i < utilitycount; i++) {
        std::string_view name = utilities[i].name;
        if (name == "install")
            continue;
        line += name;
        line += ' ';
    }
    line += '\n';
    fwrite(line.data(), 1, line.size(), stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    std::string_view name = basenameof(argc > 0 ? argv[0] : nullptr);
    if (name == "korel-box") {
        argc--;
        argv++;
        name = basenameof(argc > 0 ? argv[0] : nullptr);
    }
    for (size_t i = 0; i < utilitycount; i++)
        if (name == utilities[i].name)
            return utilities[i].entry(argc, argv);
    return listnames();
}
