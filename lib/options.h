// The common option scanner every utility of the box uses.
#pragma once

// Letters: each option letter, followed by ':' when it takes a value.
// A '#' anywhere in the letters enables the "-num" form: a digit met as an
// option letter returns '#' with the rest of the word from that digit as value.
struct OptionScan {
    int argc;
    char **argv;
    int index = 1;                 // the word being scanned; after the end, the first operand
    const char *cluster = nullptr; // next letter inside the current word
    const char *value = nullptr;   // the value of the last option that takes one
};

// Returns the next option letter; '?' for an unknown letter or a value missing
// at the end of the arguments (the caller runs its usage function); -1 at the end.
int nextoption(OptionScan &scan, const char *letters);
