// The common option scanner: clusters, values, "--", "-" and the "-num" form.
#include "options.h"

#include <cstring>

int nextoption(OptionScan &scan, const char *letters)
{
    if (scan.cluster == nullptr || *scan.cluster == '\0') {
        scan.cluster = nullptr;
        if (scan.index >= scan.argc)
            return -1;
        const char *word = scan.argv[scan.index];
        if (word == nullptr || word[0] != '-' || word[1] == '\0')
            return -1;
        if (strcmp(word, "--") == 0) {
            scan.index++;
            return -1;
        }
        scan.cluster = word + 1;
        scan.index++;
    }

    char letter = *scan.cluster++;
    if (letter >= '0' && letter <= '9' && strchr(letters, '#') != nullptr) {
        scan.value = scan.cluster - 1;
        scan.cluster = nullptr;
        return '#';
    }
    const char *spec = letter == ':' || letter == '#' ? nullptr : strchr(letters, letter);
    if (spec == nullptr)
        return '?';
    if (spec[1] != ':')
        return letter;

    // A value is the rest of this word, or else the whole next word.
    if (*scan.cluster != '\0') {
        scan.value = scan.cluster;
    } else if (scan.index < scan.argc) {
        scan.value = scan.argv[scan.index++];
    } else {
        scan.cluster = nullptr;
        return '?';
    }
    scan.cluster = nullptr;
    return letter;
}
