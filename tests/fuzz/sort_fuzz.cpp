// sort's prefix and bucket sort against the plain comparison sort of the same
// keys, on lines and key records taken from the input; and its own reading of
// numbers against strtod.
#include "../../text/sort.cpp"

#include <cstdint>
#include <string>
#include <vector>

namespace {

long pickfield(uint8_t b, bool end)
{
    if (b == 0xFF)
        return LONG_MAX;
    return end ? long(b % 5) : long(b % 4) + 1;
}

const char *const delimiters[] = {nullptr, ":", "ab", " ", "\n"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = (setupascii(), true);
    (void)ready;
    if (size < 3)
        return 0;
    unsigned global = data[0] & 0x7F;
    size_t keycount = data[1] % 4;
    uniqueflag = data[1] & 0x10;
    const char *d = delimiters[(data[1] >> 5) % 5];
    delimiter = d;
    delimiterlength = d == nullptr ? 0 : strlen(d);
    bytespertask = 16 + data[2]; // small, so that the bucket sort and threads run
    size_t at = 3;
    keys.clear();
    tiebreaker = SIZE_MAX;
    for (size_t i = 0; i < keycount && at + 5 <= size; i++, at += 5) {
        SortKey key{pickfield(data[at], false), pickfield(data[at + 1], true),
                    pickfield(data[at + 2], false), pickfield(data[at + 3], true),
                    global | (data[at + 4] & 0x7F)};
        keys.push_back(key);
    }
    if (keys.empty() && global != 0)
        keys.push_back(SortKey{1, 0, 1, 0, global & ~(KEY_BLANKSTART | KEY_BLANKEND)});
    if (!keys.empty())
        tiebreaker = keys.size();
    keys.push_back(SortKey{1, 0, 1, 0, global & KEY_REVERSE});

    // The lines, as sort reads them.
    arenaused = 0;
    arenareserve(size - at + 1);
    memcpy(arena, data + at, size - at);
    arenaused = size - at;
    if (arenaused > 0 && arena[arenaused - 1] != '\n')
        arena[arenaused++] = '\n';

    // The plain way: every comparison extracts the keys again.
    std::vector<std::string_view> lines;
    for (size_t p = 0; p < arenaused;) {
        size_t n = linelength(arena + p);
        lines.emplace_back(arena + p, n);
        p += n;
    }
    std::sort(lines.begin(), lines.end(), [](std::string_view a, std::string_view b) {
        return keyedcmp(a.data(), a.size(), b.data(), b.size(), 0, true) < 0;
    });
    std::string expected;
    for (size_t i = 0; i < lines.size(); i++) {
        if (uniqueflag && i > 0 &&
            keyedcmp(lines[i - 1].data(), lines[i - 1].size(), lines[i].data(), lines[i].size(), 0,
                     false) == 0)
            continue;
        expected.append(lines[i]);
    }

    char *buffer = nullptr;
    size_t length = 0;
    FILE *out = open_memstream(&buffer, &length);
    Sorted sorted;
    sortlines(sorted);
    writesorted(out, sorted);
    free(sorted.records);
    fclose(out);
    if (length != expected.size() || memcmp(buffer, expected.data(), length) != 0)
        __builtin_trap();
    free(buffer);

    // Numbers: the quick conversion must agree with strtod to the bit.
    for (std::string_view line : lines) {
        double quick = keynumber(line.data(), line.size());
        std::string copy(line);
        double slow = strtod(copy.c_str(), nullptr);
        if (memcmp(&quick, &slow, sizeof quick) != 0 && !(std::isnan(quick) && std::isnan(slow)))
            __builtin_trap();
    }
    return 0;
}
