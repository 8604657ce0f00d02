// tsort: print the names of pairs "a b" (a before b) in an order that keeps every pair.
//   usage: tsort [file]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <queue>
#include <string>
#include <vector>

#include "blocks.h"
#include "messages.h"
#include "options.h"
#include "outbuf.h"
#include "tsort.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsgst(2, "usage: %s [file]\n", progname);
}

// Marks an empty slot and also a pair not yet begun, so no node may carry this number; nodefor
// stops short of it.
constexpr uint32_t NONE = 0xFFFFFFFF;

// The names as read: their bytes in an arena, found again through a hash table.
struct Names {
    // A chunk keeps its size once made, and moving a chunk when the outer vector grows leaves its
    // bytes where they were. The addresses in text rest on that.
    std::vector<std::vector<char>> arena;
    // Counts bytes used in the last chunk; what was left in earlier ones is given up.
    size_t arenaused = 0;
    std::vector<const char *> text;
    std::vector<uint32_t> length;
    // Kept so that grow need not read the names again, and so that a lookup can mostly tell names
    // apart without comparing bytes.
    std::vector<uint64_t> hash;
    std::vector<uint32_t> slots;  // node numbers, NONE where empty
    // One less than the number of slots, which is a power of two, so that masking a hash gives a
    // slot.
    uint64_t mask = 0;
};

// Mixes in eight bytes at a time, then the zero-padded rest. The length goes into the seed, so
// names that differ just in trailing zero bytes start from different values.
uint64_t hashbytes(const char *bytes, size_t length)
{
    uint64_t h = 0x9E3779B97F4A7C15ULL ^ length;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        memcpy(&word, bytes + i, 8);
        h = (h ^ word) * 0xBF58476D1CE4E5B9ULL;
        h ^= h >> 29;
    }
    uint64_t tail = 0;
    memcpy(&tail, bytes + i, length - i);
    h = (h ^ tail) * 0x94D049BB133111EBULL;
    return h ^ (h >> 31);
}

// Copies the name, since the caller's bytes may lie in a block or in the tokenizer's carry that is
// soon overwritten. A name longer than 1 << 20 bytes gets a chunk of its own length.
const char *keep(Names &names, const char *bytes, size_t length)
{
    if (names.arena.empty() || names.arena.back().size() - names.arenaused < length) {
        names.arena.emplace_back(std::max<size_t>(1 << 20, length));
        names.arenaused = 0;
    }
    char *at = names.arena.back().data() + names.arenaused;
    memcpy(at, bytes, length);
    names.arenaused += length;
    return at;
}

// Doubles the table and places the nodes again by linear probing from their stored hashes. A new
// node must therefore have its text and hash in place before the call.
void grow(Names &names)
{
    size_t size = names.slots.empty() ? 1024 : names.slots.size() * 2;
    names.slots.assign(size, NONE);
    names.mask = size - 1;
    for (uint32_t node = 0; node < names.text.size(); node++) {
        uint64_t at = names.hash[node] & names.mask;
        while (names.slots[at] != NONE)
            at = (at + 1) & names.mask;
        names.slots[at] = node;
    }
}

// Returns the number of a known name or gives a new one the next number, so numbers follow first
// appearance and index text, length and hash alike.
uint32_t nodefor(Names &names, const char *bytes, size_t length)
{
    uint64_t h = hashbytes(bytes, length);
    if (!names.slots.empty()) {
        // The loop has no bound of its own: it ends because at least half the slots are empty.
        for (uint64_t at = h & names.mask;; at = (at + 1) & names.mask) {
            uint32_t node = names.slots[at];
            if (node == NONE)
                break;
            if (names.hash[node] == h && names.length[node] == length &&
                memcmp(names.text[node], bytes, length) == 0)
                return node;
        }
    }
    if (names.text.size() >= NONE - 1)
        fatalmsgst(2, "too many names\n");
    uint32_t node = static_cast<uint32_t>(names.text.size());
    names.text.push_back(keep(names, bytes, length));
    names.length.push_back(static_cast<uint32_t>(length));
    names.hash.push_back(h);
    // Keeps the table at most half full. The first name makes the 1024 slots; the 513th, as 1026 >
    // 1024, doubles them to 2048. grow places the new node too, so just the other branch has to.
    if (names.text.size() * 2 > names.slots.size()) {
        grow(names);
    } else {
        uint64_t at = h & names.mask;
        while (names.slots[at] != NONE)
            at = (at + 1) & names.mask;
        names.slots[at] = node;
    }
    return node;
}

// Blank, tab, newline, vertical tab, form feed and carriage return part the tokens.
constexpr bool isseparator(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

struct Reading {
    Names names;
    std::vector<uint64_t> links;  // first << 32 | second, as node numbers
    uint32_t first = NONE;        // the first name of a pair still open
};

// Takes names alternately as the first and second of a pair. A pair of equal names, "a a", enters
// the name but no link, so it puts a lone name in the output without counting as a loop.
void token(Reading &reading, const char *bytes, size_t length)
{
    uint32_t node = nodefor(reading.names, bytes, length);
    if (reading.first == NONE) {
        reading.first = node;
        return;
    }
    if (node != reading.first)
        reading.links.push_back(static_cast<uint64_t>(reading.first) << 32 | node);
    reading.first = NONE;
}

// The tokens of one block; a token cut by the block's end waits in carry. A NUL
// ends what a line holds, as it ends the line's string.
struct Tokenizer {
    bool separator[256];
    std::string carry;
    // Lives here and not in tokenize because the newline that ends the skipping may come in a
    // later block.
    bool skipline = false;

    Tokenizer()
    {
        for (int c = 0; c < 256; c++)
            separator[c] = isseparator(static_cast<unsigned char>(c));
    }
};

// May be called block after block with the same tokenizer; endtokens must follow the last one.
// With "a\0b\nc" the tokens are a and c: the NUL ends a, and b is skipped with the rest of its
// line.
void tokenize(Tokenizer &tokenizer, Reading &reading, const char *bytes, size_t length)
{
    const bool *separator = tokenizer.separator;
    std::string &carry = tokenizer.carry;
    const char *p = bytes;
    const char *end = bytes + length;
    while (p < end) {
        if (tokenizer.skipline) {
            const char *newline = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p)));
            if (newline == nullptr)
                return;
            tokenizer.skipline = false;
            p = newline + 1;
            continue;
        }
        // With a token waiting, a separator at the block's start is what ends it. Skipping it
        // would join "ab" and " c" from two blocks into "abc".
        if (carry.empty()) {
            while (p < end && separator[static_cast<unsigned char>(*p)])
                p++;
            if (p == end)
                return;
        }
        const char *start = p;
        while (p < end && !separator[static_cast<unsigned char>(*p)] && *p != '\0')
            p++;
        // The next block may continue this token, so it waits even if it is whole.
        if (p == end) {
            carry.append(start, static_cast<size_t>(p - start));
            return;
        }
        if (p == start && carry.empty()) {
            // A NUL right after a separator: the line holds no more tokens.
        } else if (carry.empty()) {
            token(reading, start, static_cast<size_t>(p - start));
        } else {
            carry.append(start, static_cast<size_t>(p - start));
            token(reading, carry.data(), carry.size());
            carry.clear();
        }
        if (*p == '\0')
            tokenizer.skipline = true;
        p++;
    }
}

// Input that does not end in a separator leaves its last token in carry, and this hands it over.
void endtokens(Tokenizer &tokenizer, Reading &reading)
{
    if (!tokenizer.carry.empty())
        token(reading, tokenizer.carry.data(), tokenizer.carry.size());
    tokenizer.carry.clear();
}

void readpairs(BlockReader &reader, Reading &reading)
{
    Tokenizer tokenizer;
    const char *bytes;
    size_t length;
    while (blockbytes(reader, &bytes, &length))
        tokenize(tokenizer, reading, bytes, length);
    endtokens(tokenizer, reading);
}

// The graph by rank (name order): successors of r at succ[start[r]] up to start[r + 1].
struct Graph {
    // These point into the arena of the Reading the graph was built from, which must outlive the
    // graph.
    std::vector<const char *> text;
    std::vector<uint32_t> length;
    // Has one entry more than there are names, so that the last name's successors have an end too.
    std::vector<uint32_t> start;
    std::vector<uint32_t> succ;
    std::vector<uint32_t> indegree;
};

// The first eight bytes, most significant first: names without NULs order by it
// before their remaining bytes.
uint64_t prefixkey(const char *bytes, size_t length)
{
    unsigned char head[8] = {};
    memcpy(head, bytes, length < 8 ? length : 8);
    uint64_t key = 0;
    for (int i = 0; i < 8; i++)
        key = key << 8 | head[i];
    return key;
}

// Renumbers the names from reading order to name order and turns the links into successor lists.
// It empties the reading on the way, all but the arena, so it can be called once per reading.
void buildgraph(Reading &reading, Graph &graph)
{
    Names &names = reading.names;
    uint32_t count = static_cast<uint32_t>(names.text.size());
    // Swapping with an empty vector gives the memory back, which clear would not do.
    std::vector<uint64_t>().swap(names.hash);
    std::vector<uint32_t>().swap(names.slots);
    std::vector<uint32_t> order(count);
    {
        std::vector<uint64_t> key(count);
        for (uint32_t i = 0; i < count; i++) {
            order[i] = i;
            key[i] = prefixkey(names.text[i], names.length[i]);
        }
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            if (key[a] != key[b])
                return key[a] < key[b];
            size_t la = names.length[a], lb = names.length[b];
            // The keys are equal and names hold no NULs, so a name of eight bytes or fewer is a
            // prefix of the other or equal to it: the shorter comes first.
            if (la <= 8 || lb <= 8)
                return la < lb;
            int c = memcmp(names.text[a] + 8, names.text[b] + 8, std::min(la, lb) - 8);
            return c != 0 ? c < 0 : la < lb;
        });
    }
    // The inverse of order: from the number given while reading to the place by name.
    std::vector<uint32_t> rank(count);
    graph.text.resize(count);
    graph.length.resize(count);
    for (uint32_t r = 0; r < count; r++) {
        rank[order[r]] = r;
        graph.text[r] = names.text[order[r]];
        graph.length[r] = names.length[order[r]];
    }
    std::vector<uint32_t>().swap(order);
    std::vector<const char *>().swap(names.text);
    std::vector<uint32_t>().swap(names.length);

    std::vector<uint64_t> &links = reading.links;
    for (uint64_t &link : links)
        link = static_cast<uint64_t>(rank[link >> 32]) << 32 | rank[link & 0xFFFFFFFF];
    std::vector<uint32_t>().swap(rank);
    // Sorting groups the links by first name with successors ascending, so the second halves can
    // be copied straight into succ. Repeated pairs must go, or depthfirst would meet the same
    // successor twice.
    std::sort(links.begin(), links.end());
    links.erase(std::unique(links.begin(), links.end()), links.end());

    graph.start.assign(static_cast<size_t>(count) + 1, 0);
    graph.indegree.assign(count, 0);
    graph.succ.resize(links.size());
    for (size_t i = 0; i < links.size(); i++) {
        uint32_t from = static_cast<uint32_t>(links[i] >> 32);
        uint32_t to = static_cast<uint32_t>(links[i]);
        graph.start[from + 1]++;
        graph.succ[i] = to;
        graph.indegree[to]++;
    }
    std::vector<uint64_t>().swap(links);
    // Turns counts into offsets: successor counts 2, 0, 1 become the starts 0, 2, 2, 3.
    for (uint32_t r = 0; r < count; r++)
        graph.start[r + 1] += graph.start[r];
}

// PRINTING means printed and still on the stack; DONE means its successors have been gone through.
enum : uint8_t { UNVISITED = 0, PRINTING = 1, DONE = 2 };

// The passes k = 0, 1, ... over the names in order print every unvisited name whose
// in-degree is at most k, each depth-first. Instead of walking the whole list on each
// pass, the names a pass can print wait in a heap by rank: those that reach k ahead
// of the walk join it, those behind it wait for the next pass, and those above k wait
// in a bucket for their in-degree. A pass that could print nothing is never made.
struct Printer {
    Graph &graph;
    OutputBuffer &out;
    FILE *reports;  // where loops are reported, or null
    std::vector<uint8_t> state;
    // Indexed by in-degree. A name whose in-degree falls is not taken out of its old bucket, so
    // entries are checked again when read.
    std::vector<std::vector<uint32_t>> buckets;
    std::priority_queue<uint32_t, std::vector<uint32_t>, std::greater<uint32_t>> pass;
    std::vector<uint32_t> nextpass;
    std::vector<std::pair<uint32_t, uint32_t>> stack;  // name, next successor
    uint64_t k = 0;
    uint32_t position = 0;  // rank of the name the walk stands at
    bool walking = false;
    int status = 0;
};

// Writes the name and pushes it with its first successor next. The state changes here, before the
// successors are looked at, so that a link back to it is seen as a loop.
void print(Printer &printer, uint32_t node)
{
    Graph &graph = printer.graph;
    printer.state[node] = PRINTING;
    uint32_t length = graph.length[node];
    char *at = length + 1 <= OutputBuffer::size ? printer.out.reserve(length + 1) : nullptr;
    if (at != nullptr) {
        memcpy(at, graph.text[node], length);
        at[length] = '\n';
        // The bytes were written straight into the reserved room, so the length is moved on by
        // hand.
        printer.out.length += length + 1;
    } else {
        printer.out.append(graph.text[node], length);
        printer.out.append("\n", 1);
    }
    printer.stack.emplace_back(node, graph.start[node]);
}

// Files an unvisited name again after its in-degree fell to a value above zero. With the walk at
// rank 5, a name of rank 7 within k joins this pass and one of rank 3 waits for the next. It may
// be filed twice; printall passes over those already printed.
void lowered(Printer &printer, uint32_t node)
{
    uint32_t degree = printer.graph.indegree[node];
    if (degree > printer.k) {
        printer.buckets[degree].push_back(node);
    } else if (printer.walking && node > printer.position) {
        printer.pass.push(node);
    } else {
        printer.nextpass.push_back(node);
    }
}

// Keeps its own stack, so a long chain of names does not deepen the calls.
void depthfirst(Printer &printer, uint32_t root)
{
    Graph &graph = printer.graph;
    print(printer, root);
    while (!printer.stack.empty()) {
        auto &frame = printer.stack.back();
        uint32_t node = frame.first;
        if (frame.second == graph.start[node + 1]) {
            printer.state[node] = DONE;
            printer.stack.pop_back();
            continue;
        }
        // The successor index moves on before print, whose push may reallocate the stack and leave
        // frame dangling.
        uint32_t next = graph.succ[frame.second++];
        if (printer.state[next] == UNVISITED) {
            // A name with no predecessor left is printed at once, under the name that freed it,
            // whatever its rank.
            if (--graph.indegree[next] == 0)
                print(printer, next);
            else
                lowered(printer, next);
        } else if (printer.state[next] == PRINTING) {
            if (printer.reports != nullptr)
                fprintf(printer.reports, "%s: loop detected between %.*s and %.*s\n", progname,
                    static_cast<int>(graph.length[node]), graph.text[node],
                    static_cast<int>(graph.length[next]), graph.text[next]);
            // Set even when reports is null, so tsortsandbox still learns of the loop.
            printer.status = 1;
        }
    }
}

// Uses up the graph's in-degrees, so a graph can be printed once. For "a b b a" both start at 1:
// pass 0 has no names, pass 1 prints a, which frees b, and b's link back to a is the loop. The
// output is a, b and the status 1.
int printall(Graph &graph, OutputBuffer &out, FILE *reports)
{
    uint32_t count = static_cast<uint32_t>(graph.text.size());
    Printer printer{graph, out, reports, {}, {}, {}, {}, {}};
    printer.state.assign(count, UNVISITED);
    uint32_t highest = 0;
    for (uint32_t r = 0; r < count; r++)
        highest = std::max(highest, graph.indegree[r]);
    // There is a bucket for 0 even without names, and in-degrees just fall, so an in-degree is a
    // valid index throughout.
    printer.buckets.resize(static_cast<size_t>(highest) + 1);
    for (uint32_t r = 0; r < count; r++)
        printer.buckets[graph.indegree[r]].push_back(r);
    printer.k = 0;
    for (;;) {
        for (uint32_t node : printer.nextpass)
            printer.pass.push(node);
        printer.nextpass.clear();
        // Those still waiting in the bucket of k join this pass.
        if (printer.k < printer.buckets.size()) {
            for (uint32_t node : printer.buckets[printer.k])
                if (printer.state[node] == UNVISITED && graph.indegree[node] == printer.k)
                    printer.pass.push(node);
            std::vector<uint32_t>().swap(printer.buckets[printer.k]);
        }
        printer.walking = true;
        while (!printer.pass.empty()) {
            uint32_t node = printer.pass.top();
            printer.pass.pop();
            // A name can be in the heap twice, or have been printed below another root since it
            // was pushed.
            if (printer.state[node] != UNVISITED)
                continue;
            // lowered compares ranks with this root, not with the name deeper in the walk, so it
            // is set before the descent.
            printer.position = node;
            depthfirst(printer, node);
        }
        printer.walking = false;
        if (!printer.nextpass.empty()) {
            printer.k++;
            continue;
        }
        // No name waits for the next pass: the passes up to the lowest in-degree
        // left would print nothing.
        uint64_t next = printer.k + 1;
        for (; next < printer.buckets.size(); next++) {
            auto &bucket = printer.buckets[next];
            bool waiting = false;
            for (uint32_t node : bucket)
                if (printer.state[node] == UNVISITED && graph.indegree[node] == next) {
                    waiting = true;
                    break;
                }
            if (waiting)
                break;
            // Nothing in this bucket still waits at this in-degree, and k will move past it.
            std::vector<uint32_t>().swap(bucket);
        }
        if (next >= printer.buckets.size())
            break;
        printer.k = next;
    }
    return printer.status;
}

} // namespace

// Treats the input as a single block. An odd number of tokens returns 2 before output is touched.
int tsortsandbox(const char *input, size_t length, std::string *output)
{
    Reading reading;
    Tokenizer tokenizer;
    tokenize(tokenizer, reading, input, length);
    endtokens(tokenizer, reading);
    if (reading.first != NONE)
        return 2;
    Graph graph;
    buildgraph(reading, graph);
    char *bytes = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&bytes, &size);
    if (stream == nullptr)
        return 2;
    int status;
    {
        OutputBuffer out(stream);
        status = printall(graph, out, nullptr);
        out.flush();
    }
    // The stream must be closed before bytes and size are read, as closing settles both; the
    // buffer is then the caller's to free.
    fclose(stream);
    output->assign(bytes, size);
    free(bytes);
    return status;
}

int tsortmain(int argc, char **argv)
{
    progname = argv[0];
    allocstatus = 2;
    OptionScan scan{argc, argv};
    if (nextoption(scan, "") != -1)
        usage();
    argc -= scan.index;
    argv += scan.index;
    if (argc > 1)
        usage();

    const char *name;
    FILE *input = openoperand(argc == 1 ? argv[0] : nullptr, &name, 2);
    Reading reading;
    {
        BlockReader reader;
        blockopen(reader, input);
        readpairs(reader, reading);
    }
    // Input without tokens passes this test and gives empty output with status 0.
    if (reading.first != NONE)
        fatalmsgst(2, "odd number of tokens in input\n");
    closecheckst(2, input, name);

    Graph graph;
    buildgraph(reading, graph);
    int status;
    {
        OutputBuffer out(stdout);
        status = printall(graph, out, stderr);
        // Everything must reach stdout before closecheck looks at it for errors.
        out.flush();
    }
    int failed = closecheck(stdout, "<stdout>");
    // Both streams are checked even if the first failed. A failure gives 2 and outranks the 1 of a
    // loop.
    failed |= closecheck(stderr, "<stderr>");
    return failed ? 2 : status;
}
