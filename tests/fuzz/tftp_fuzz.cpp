// tftp's reading of received datagrams: any bytes, cut to the receive buffer's
// 516 bytes as the socket would cut them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "../../sys/tftp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    size_t length = size > 516 ? 516 : size;
    // A heap copy of exactly the datagram's size, so a read past it is reported.
    std::unique_ptr<unsigned char[]> datagram(new unsigned char[length]);
    memcpy(datagram.get(), data, length);
    TftpPacket packet = tftpparse(datagram.get(), length);
    if (length < 4) {
        if (packet.kind != TFTP_TRUNCATED)
            abort();
        return 0;
    }
    if (packet.opcode > 0xffff || packet.number > 0xffff)
        abort();
    if (packet.kind == TFTP_DATA) {
        if (packet.data != datagram.get() + 4 || packet.datalength != length - 4 || packet.datalength > 512)
            abort();
        // Every data byte the caller would write is read.
        unsigned char block[512];
        memcpy(block, packet.data, packet.datalength);
    }
    return 0;
}
