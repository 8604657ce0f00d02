// tftp's reading of a received datagram, reachable without a process of its own.
#pragma once

#include <cstddef>

enum TftpKind {
    TFTP_TRUNCATED, // 1 to 3 bytes: no opcode and number can be read from it
    TFTP_DATA,
    TFTP_ACK,
    TFTP_ERROR,
    TFTP_OTHER,     // any other opcode
};

struct TftpPacket {
    TftpKind kind;
    unsigned opcode;
    unsigned number;    // DATA and ACK: the block number; ERROR: the error code
    const unsigned char *data;
    size_t datalength;  // DATA: 0 to 512
};

// Reads a datagram of 1 to 516 bytes.
TftpPacket tftpparse(const unsigned char *datagram, size_t length);
