// Tab lists: parsing and the next stop.
#include "tabs.h"

#include <algorithm>
#include <string>

#include "lines.h"
#include "messages.h"
#include "numbers.h"

// Turns a tab list into ascending stops and finds the stop after a column. Parsed stops are at
// least 1, which the division in the lookup relies on.
std::vector<uint64_t> parsetablist(const char *text)
{
    if (*text == '\0')
        fatalmsg("tablist cannot be empty\n");
    std::string copy(text);
    std::vector<uint64_t> stops;
    char *cursor = copy.data();
    while (char *token = nexttoken(&cursor, " ,")) {
        if (*token == '\0')
            fatalmsg("empty field in tablist\n");
        uint64_t stop = static_cast<uint64_t>(needstrtonum(token, 1, 9223372036854775807LL));
        if (!stops.empty() && stop <= stops.back())
            fatalmsg("tablist must be ascending\n");
        stops.push_back(stop);
    }
    return stops;
}

uint64_t nexttabstop(const std::vector<uint64_t> &stops, uint64_t column)
{
    // A tab on a stop moves on: with {8}, column 8 gives (8 / 8 + 1) * 8 = 16.
    if (stops.size() == 1)
        return (column / stops[0] + 1) * stops[0];
    // Strictly greater, so {4, 10} takes column 4 to 10.
    auto next = std::upper_bound(stops.begin(), stops.end(), column);
    return next == stops.end() ? 0 : *next;
}
