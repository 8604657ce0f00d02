// The crontab reader and the field parser over arbitrary bytes: a table that
// loads holds only values within each field's bounds, and matching any time
// against it never reads past its values.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

#include "crontab.h"

namespace {

void require(bool condition)
{
    if (!condition)
        abort();
}

const int64_t bounds[5][2] = {{0, 59}, {0, 23}, {1, 31}, {1, 12}, {0, 6}};

std::string scratch()
{
    char path[] = "/tmp/crontab-fuzz-XXXXXX";
    int fd = mkstemp(path);
    require(fd >= 0);
    close(fd);
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = scratch();
    FILE *f = fopen(path.c_str(), "w");
    require(f != nullptr);
    fwrite(data, 1, size, f);
    fclose(f);
    crontabpath = path.c_str();
    cronforeground = true;
    int result = loadcrontab();
    require(result == 0 || crontab == nullptr);
    struct tm t {};
    t.tm_mday = 1 + static_cast<int>(size % 31);
    t.tm_min = static_cast<int>(size % 60);
    t.tm_hour = static_cast<int>(size % 24);
    t.tm_mon = static_cast<int>(size % 12);
    t.tm_wday = static_cast<int>(size % 7);
    for (CronEntry *entry = crontab; entry != nullptr; entry = entry->next) {
        require(entry->command != nullptr && entry->command[0] != '\0' && entry->command[0] != ' ');
        for (int i = 0; i < 5; i++) {
            const FieldMatcher &m = entry->matchers[i];
            require(m.kind >= MATCH_ANY && m.kind <= MATCH_LIST);
            for (int k = 0; k < m.count; k++)
                require(m.values[k] >= (m.kind == MATCH_STEP ? 1 : bounds[i][0]) && m.values[k] <= bounds[i][1]);
        }
        entrymatches(entry, &t);
    }
    freecrontab();

    // One field alone, as the parser sees it.
    std::string field(reinterpret_cast<const char *>(data), size);
    field = field.substr(0, strlen(field.c_str()));
    if (!field.empty()) {
        FieldMatcher m;
        if (parsefield(field.c_str(), 0, 59, &m) == 0)
            free(m.values);
    }
    return 0;
}
