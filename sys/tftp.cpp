// tftp: fetch a file from a TFTP server to standard output, or send standard input to one.
//   usage: tftp -h host [-p port] [-x | -c] file
#include <cerrno>
#include <cstring>
#include <ctime>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "lines.h"
#include "messages.h"
#include "options.h"
#include "tftp.h"

namespace {

constexpr unsigned OP_RRQ = 1;
constexpr unsigned OP_WRQ = 2;
constexpr unsigned OP_DATA = 3;
constexpr unsigned OP_ACK = 4;
constexpr unsigned OP_ERROR = 5;

constexpr size_t BLOCK = 512;
constexpr size_t PACKET = 4 + BLOCK;
constexpr size_t NAMEMAX = 256; // the remote name with its NUL
constexpr int WAITSECONDS = 5;
constexpr int MAXTIMEOUTS = 5;

constexpr const char *errortexts[] = {
    "Undefined",
    "File not found",
    "Access violation",
    "Disk full or allocation exceeded",
    "Illegal TFTP operation",
    "Unknown transfer ID",
    "File already exists",
    "No such user",
};

struct Transfer {
    int fd = -1;
    sockaddr_storage peer{};
    socklen_t peerlength = 0;
    bool fixed = false;           // the peer is the source of the first reply
    unsigned char out[PACKET];    // the last packet sent, resent after a time-out
    size_t outlength = 0;
    unsigned char in[PACKET];
    int timeouts = 0;             // receive time-outs in a row
    timespec deadline{};
};

[[noreturn]] void usage()
{
    fatalmsg("usage: %s -h host [-p port] [-x | -c] file\n", progname);
}

void put16(unsigned char *at, unsigned value)
{
    at[0] = static_cast<unsigned char>(value >> 8);
    at[1] = static_cast<unsigned char>(value);
}

long msleft(const timespec &deadline)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (deadline.tv_sec - now.tv_sec) * 1000 + (deadline.tv_nsec - now.tv_nsec) / 1000000;
}

void startwait(Transfer &t)
{
    clock_gettime(CLOCK_MONOTONIC, &t.deadline);
    t.deadline.tv_sec += WAITSECONDS;
}

void tftpsend(Transfer &t)
{
    ssize_t sent = sendto(t.fd, t.out, t.outlength, 0,
                          reinterpret_cast<const sockaddr *>(&t.peer), t.peerlength);
    if (sent < 0 && errno != EINTR)
        fatalmsg("sendto:");
}

// Until the first reply only the server's host may answer (from any port); from then
// on only the address and port of that reply. Whole sockaddrs are not compared: their
// padding and flow fields carry nothing of the sender.
bool frompeer(const Transfer &t, const sockaddr_storage &source)
{
    if (source.ss_family != t.peer.ss_family)
        return false;
    if (source.ss_family == AF_INET) {
        auto &a = reinterpret_cast<const sockaddr_in &>(source);
        auto &b = reinterpret_cast<const sockaddr_in &>(t.peer);
        return a.sin_addr.s_addr == b.sin_addr.s_addr && (!t.fixed || a.sin_port == b.sin_port);
    }
    if (source.ss_family == AF_INET6) {
        auto &a = reinterpret_cast<const sockaddr_in6 &>(source);
        auto &b = reinterpret_cast<const sockaddr_in6 &>(t.peer);
        return memcmp(&a.sin6_addr, &b.sin6_addr, sizeof a.sin6_addr) == 0 &&
               (!t.fixed || a.sin6_port == b.sin6_port);
    }
    return false;
}

// The length of the next non-empty datagram from the peer, or 0 at the deadline.
// Datagrams from elsewhere are dropped and leave the deadline as it is, so that
// foreign traffic can neither take over the transfer nor hold it for ever; an empty
// one from the peer is nothing received, and the last packet goes out again.
size_t awaitdatagram(Transfer &t)
{
    for (;;) {
        long left = msleft(t.deadline);
        if (left <= 0)
            return 0;
        pollfd ready{t.fd, POLLIN, 0};
        int got = poll(&ready, 1, static_cast<int>(left));
        if (got == 0)
            return 0;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fatalmsg("poll:");
        }
        sockaddr_storage source{};
        socklen_t sourcelength = sizeof source;
        ssize_t length = recvfrom(t.fd, t.in, sizeof t.in, MSG_DONTWAIT,
                                  reinterpret_cast<sockaddr *>(&source), &sourcelength);
        if (length < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            fatalmsg("recvfrom:");
        }
        if (!frompeer(t, source))
            continue;
        if (length == 0) {
            tftpsend(t);
            continue;
        }
        if (!t.fixed) {
            memcpy(&t.peer, &source, sourcelength);
            t.peerlength = sourcelength;
            t.fixed = true;
        }
        return static_cast<size_t>(length);
    }
}

// The next reply to the packet in the send buffer. A fresh wait starts a new
// deadline; after a dropped reply the caller waits on with the old one.
TftpPacket tftprecv(Transfer &t, bool fresh)
{
    if (fresh)
        startwait(t);
    for (;;) {
        size_t length = awaitdatagram(t);
        if (length > 0) {
            TftpPacket packet = tftpparse(t.in, length);
            if (packet.kind == TFTP_TRUNCATED)
                fatalmsg("truncated packet\n");
            return packet;
        }
        if (++t.timeouts == MAXTIMEOUTS)
            fatalmsg("transfer timed out\n");
        tftpsend(t);
        startwait(t);
    }
}

[[noreturn]] void tftperror(const TftpPacket &packet)
{
    if (packet.number >= sizeof errortexts / sizeof errortexts[0])
        fatalmsg("bad error code: %u\n", packet.number);
    fatalmsg("error: %s\n", errortexts[packet.number]);
}

// Ends the run on an ERROR or an opcode the state does not take.
void expect(const TftpPacket &packet, TftpKind wanted)
{
    if (packet.kind == TFTP_ERROR)
        tftperror(packet);
    if (packet.kind != wanted)
        fatalmsg("bad opcode: %u\n", packet.opcode);
}

void buildrequest(Transfer &t, unsigned opcode, const char *name)
{
    size_t namelength = strlen(name) + 1;
    if (namelength > NAMEMAX)
        fatalmsg("filename too long\n");
    put16(t.out, opcode);
    memcpy(t.out + 2, name, namelength);
    memcpy(t.out + 2 + namelength, "octet", 6);
    t.outlength = 2 + namelength + 6;
}

void tftpget(Transfer &t, const char *name)
{
    buildrequest(t, OP_RRQ, name);
    tftpsend(t);
    // Numbers are 16 bits and wrap from 65535 to 0.
    unsigned short expected = 1;
    bool written = false;
    TftpPacket packet = tftprecv(t, true);
    for (;;) {
        expect(packet, TFTP_DATA);
        unsigned short number = static_cast<unsigned short>(packet.number);
        unsigned short ahead = static_cast<unsigned short>(number - expected);
        if (number != expected && (ahead < 0x8000 || !written)) {
            // Ahead of the expected block, or before any block: nothing to answer.
            packet = tftprecv(t, false);
            continue;
        }
        t.timeouts = 0;
        bool last = false;
        if (number == expected) {
            if (packet.datalength > 0) {
                ssize_t put = writefull(1, packet.data, packet.datalength);
                if (put <= 0) {
                    if (put == 0)
                        errno = EIO;
                    fatalmsg("write <stdout>:");
                }
            }
            ++expected;
            written = true;
            last = packet.datalength < BLOCK;
        }
        // A duplicate is acknowledged again with its own number.
        put16(t.out, OP_ACK);
        put16(t.out + 2, number);
        t.outlength = 4;
        tftpsend(t);
        if (last)
            return;
        packet = tftprecv(t, true);
    }
}

// Up to 512 bytes of standard input, fewer only at its end.
size_t readblock(unsigned char *block)
{
    size_t have = 0;
    while (have < BLOCK) {
        ssize_t got = readretry(0, block + have, BLOCK - have);
        if (got < 0)
            fatalmsg("read <stdin>:");
        if (got == 0)
            break;
        have += static_cast<size_t>(got);
    }
    return have;
}

void tftpput(Transfer &t, const char *name)
{
    buildrequest(t, OP_WRQ, name);
    tftpsend(t);
    unsigned short sent = 0; // the WRQ is answered by ACK 0
    bool started = false;
    bool last = false;
    TftpPacket packet = tftprecv(t, true);
    for (;;) {
        expect(packet, TFTP_ACK);
        t.timeouts = 0;
        if (packet.number == sent) {
            if (started && last)
                return;
            ++sent;
            put16(t.out, OP_DATA);
            put16(t.out + 2, sent);
            size_t length = readblock(t.out + 4);
            t.outlength = 4 + length;
            last = length < BLOCK;
            started = true;
        }
        // An ACK of an older block: the current one goes out again.
        tftpsend(t);
        packet = tftprecv(t, true);
    }
}

void opensocket(Transfer &t, const char *host, const char *port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    addrinfo *results = nullptr;
    int failed = getaddrinfo(host, port, &hints, &results);
    if (failed != 0)
        fatalmsg("getaddrinfo: %s\n", gai_strerror(failed));
    for (addrinfo *at = results; at != nullptr; at = at->ai_next) {
        if (at->ai_family != AF_INET && at->ai_family != AF_INET6)
            continue;
        if (at->ai_addrlen > sizeof t.peer)
            continue;
        t.fd = socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
        if (t.fd >= 0) {
            memcpy(&t.peer, at->ai_addr, at->ai_addrlen);
            t.peerlength = at->ai_addrlen;
            break;
        }
    }
    freeaddrinfo(results);
    if (t.fd < 0)
        fatalmsg("cannot create socket\n");
    timeval wait{WAITSECONDS, 0};
    if (setsockopt(t.fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) < 0)
        fatalmsg("setsockopt:");
}

} // namespace

TftpPacket tftpparse(const unsigned char *datagram, size_t length)
{
    TftpPacket packet{TFTP_TRUNCATED, 0, 0, nullptr, 0};
    if (length < 4)
        return packet;
    if (length > PACKET)
        length = PACKET;
    packet.opcode = (unsigned(datagram[0]) << 8) | datagram[1];
    packet.number = (unsigned(datagram[2]) << 8) | datagram[3];
    switch (packet.opcode) {
    case OP_DATA:
        packet.kind = TFTP_DATA;
        packet.data = datagram + 4;
        packet.datalength = length - 4;
        break;
    case OP_ACK:
        packet.kind = TFTP_ACK;
        break;
    case OP_ERROR:
        packet.kind = TFTP_ERROR;
        break;
    default:
        packet.kind = TFTP_OTHER;
        break;
    }
    return packet;
}

int tftpmain(int argc, char **argv)
{
    progname = argv[0];
    const char *host = nullptr;
    const char *port = "tftp";
    bool put = false;
    OptionScan scan{argc, argv};
    for (int letter; (letter = nextoption(scan, "h:p:xc")) != -1;) {
        switch (letter) {
        case 'h':
            host = scan.value;
            break;
        case 'p':
            port = scan.value;
            break;
        case 'x':
            put = false;
            break;
        case 'c':
            put = true;
            break;
        default:
            usage();
        }
    }
    if (host == nullptr || scan.index >= argc)
        usage();
    static Transfer t;
    opensocket(t, host, port);
    if (put)
        tftpput(t, argv[scan.index]);
    else
        tftpget(t, argv[scan.index]);
    return 0;
}
