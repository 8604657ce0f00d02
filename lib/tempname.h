// Names no one else can guess or claim first: trailing X's filled from getrandom.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string>

// How many names are tried before giving up.
constexpr int TEMPTRIES = 1000;

// The number of X's that end the name.
size_t trailingxs(const std::string &name);
// Replaces the last count characters of name with random letters and digits.
void filltempname(std::string &name, size_t count);

// Fills the trailing X's of name and calls make(name) until it does not fail
// with EEXIST, at most TEMPTRIES times; make's last result (-1 with errno set on failure).
template <class Make>
int maketempname(std::string &name, size_t count, Make make)
{
    int result = -1;
    for (int i = 0; i < TEMPTRIES; i++) {
        filltempname(name, count);
        result = make(name);
        if (result >= 0 || errno != EEXIST)
            break;
    }
    return result;
}
