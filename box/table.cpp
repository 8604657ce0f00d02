// Every utility of the box, one row each. "install" and "[" come first, then
// alphabetical order, except that sha512sum precedes sha512-224sum and sha512-256sum.
// A utility joins by declaring its entry here and adding its row in that order.
#include "table.h"

int basenamemain(int argc, char **argv);
int dirnamemain(int argc, char **argv);
int falsemain(int argc, char **argv);
int findmain(int argc, char **argv);
int truemain(int argc, char **argv);

const Utility utilities[] = {
    {"basename", basenamemain},
    {"dirname", dirnamemain},
    {"false", falsemain},
    {"find", findmain},
    {"true", truemain},
};

const size_t utilitycount = sizeof utilities / sizeof utilities[0];
