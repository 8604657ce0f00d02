// Argument vectors for the fuzz targets of utilities that take no input but their arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// The input split at NUL bytes into words, each in a heap buffer of exactly its
// size (its NUL included), so that a read past one is an address-sanitizer report.
struct FuzzArgv {
    std::vector<std::unique_ptr<char[]>> words;
    std::vector<char *> argv;

    FuzzArgv(const char *name, const uint8_t *data, size_t size)
    {
        add(name, strlen(name));
        size_t start = 0;
        for (size_t i = 0; i <= size; i++) {
            if (i == size || data[i] == 0) {
                add(reinterpret_cast<const char *>(data) + start, i - start);
                start = i + 1;
            }
        }
        argv.push_back(nullptr);
    }

    void add(const char *bytes, size_t length)
    {
        std::unique_ptr<char[]> word(new char[length + 1]);
        memcpy(word.get(), bytes, length);
        word[length] = '\0';
        argv.push_back(word.get());
        words.push_back(std::move(word));
    }

    int argc() const { return static_cast<int>(argv.size()) - 1; }
};

// A run of more than three digits could ask for a field of up to 2^31 bytes,
// which only measures how fast /dev/null takes blanks.
inline bool hugenumber(const uint8_t *data, size_t size)
{
    int digits = 0;
    for (size_t i = 0; i < size; i++) {
        digits = data[i] >= '0' && data[i] <= '9' ? digits + 1 : 0;
        if (digits > 3)
            return true;
    }
    return false;
}
