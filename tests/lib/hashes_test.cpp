// The eight digests against their standards' vectors, on the accelerated and on
// the portable path, fed whole, byte by byte and in random pieces.
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "hashes.h"

namespace {

// Computes eight digests and compares their hex text with fixed strings and with each other. The
// table pairs each algorithm's operations with its expected results; digestof runs init, update
// and finish on the state reached through those operations and returns hex for the tests to
// compare. Calls for one algorithm share that state, so one digest must be finished before the
// next begins. hashpath selects the implementation outside any digest, so the tests set it before
// init runs, and the fixture puts it back to HASH_FASTEST afterwards.
struct Algorithm {
    const char *name;
    const DigestOps *ops;
    // In bytes. digestof turns this many bytes into hex and expects every later byte of its buffer
    // to keep the fill value.
    size_t length;
    // The empty message, "abc", the 448- and 896-bit messages.
    const char *vectors[4];
    const char *million; // a million "a"
    // The digest of the digests of the messages of every length from 0 to 300.
    const char *lengths;
};

// Each hex string has twice as many characters as the length beside it: 16 bytes for md5 make 32
// digits. The four vectors stand in the order of the standard array, because the tests pair the
// two by index.
const Algorithm algorithms[] = {
    {"md5", &md5algo, 16,
     {"d41d8cd98f00b204e9800998ecf8427e",
      "900150983cd24fb0d6963f7d28e17f72",
      "8215ef0796a20bcaaae116d3876c664a",
      "03dd8807a93175fb062dfb55dc7d359c"},
     "7707d6ae4e027c70eea2a935c2296f21",
     "e6f190f5d8724f9ca46bcdff968c810e"},
    {"sha1", &sha1algo, 20,
     {"da39a3ee5e6b4b0d3255bfef95601890afd80709",
      "a9993e364706816aba3e25717850c26c9cd0d89d",
      "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
      "a49b2446a02c645bf419f995b67091253a04a259"},
     "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
     "560dc46ab09e6d291ad6ca9d9c83303834bc3074"},
    {"sha224", &sha224algo, 28,
     {"d14a028c2a3a2bc9476102bb288234c415a2b01f828ea62ac5b3e42f",
      "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7",
      "75388b16512776cc5dba5da1fd890150b0c6455cb4f58b1952522525",
      "c97ca9a559850ce97a04a96def6d99a9e0e0e2ab14e6b8df265fc0b3"},
     "20794655980c91d8bbb4c1ea97618a4bf03f42581948b2ee4ee7ad67",
     "6b7e227dfa84ede569b2c32ddb364adfefb287a99b1698ff43bcb769"},
    {"sha256", &sha256algo, 32,
     {"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
      "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
      "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
      "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0",
     "97fe2ac4e1d34d63ec538aec177c8f73ad2d9ba10a377f807e5197252abed9b8"},
    {"sha384", &sha384algo, 48,
     {"38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b",
      "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7",
      "3391fdddfc8dc7393707a65b1b4709397cf8b1d162af05abfe8f450de5f36bc6b0455a8520bc4e6f5fe95b1fe3c8452b",
      "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746039"},
     "9d0e1809716474cb086e834e310a4a1ced149e9c00f248527972cec5704c2a5b07b8b3dc38ecc4ebae97ddd87f3d8985",
     "e2b02f811e08b36f1024a74257f758d5ff3e61ed064d4f28decb948c8e47394b267de9a8bbb590006d3d70f2692c446b"},
    {"sha512", &sha512algo, 64,
     {"cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e",
      "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f",
      "204a8fc6dda82f0a0ced7beb8e08a41657c16ef468b228a8279be331a703c33596fd15c13b1b07f9aa1d3bea57789ca031ad85c7a71dd70354ec631238ca3445",
      "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909"},
     "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b",
     "49aea569a0940f1712faa853e27095c23b53f00c120cedd9ea31f86fcb83aa7bef36fe222b9564a80de247f81ead7b2d8e0d7f0fa52d60c2d125b305403b695c"},
    {"sha512_224", &sha512t224algo, 28,
     {"6ed0dd02806fa89e25de060c19d3ac86cabb87d6a0ddd05c333b84f4",
      "4634270f707b6a54daae7530460842e20e37ed265ceee9a43e8924aa",
      "e5302d6d54bb242275d1e7622d68df6eb02dedd13f564c13dbda2174",
      "23fec5bb94d60b23308192640b0c453335d664734fe40e7268674af9"},
     "37ab331d76f0d36de422bd0edeb22a28accd487b7a8453ae965dd287",
     "6526ebb4459b5ee1e3ea5f4df10ea5ee4cf19eddef665cf9375fe715"},
    {"sha512_256", &sha512t256algo, 32,
     {"c672b8d1ef56ed28ab87c3622c5114069bdd3ad7b8f9737498d0c01ecef0967a",
      "53048e2681941ef99b2e29b76b4c7dabe4c2d0c634fc6d46e0e2f13107e7af23",
      "bde8e1f9f19bb9fd3406c90ec6bc47bd36d8ada9f11880dbc8a22a7078b6a461",
      "3928e184fb8690f840da3988121d31be65cb9d3ef83ee6146feac861e19b563a"},
     "9a59a052930187a97038cae692f30708aa6491923ef5194394dc68d56c74fb21",
     "1d7ed674ed6ea6e178ceaa0e9badb6d0a07158d8dbed2ba180e9608e544c6f8f"},
};

// The messages are 0, 3, 56 and 112 bytes long. The last two force an extra padding block: 56
// bytes plus the 0x80 byte and an 8-byte length make 65, one more than a 64-byte block, and 112 +
// 1 + 16 makes 129, one more than a 128-byte block.
const char *const standard[4] = {
    "",
    "abc",
    "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
};

// Writes two lower-case digits per byte, high half first, so 0x4f becomes "4f". The table is in
// lower case too, and the comparison is an exact string match.
std::string hex(const unsigned char *digest, size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < length; i++) {
        out += digits[digest[i] >> 4];
        out += digits[digest[i] & 15];
    }
    return out;
}

// The contents depend only on the length, so the lengths column can be a constant; changing the
// formula invalidates that whole column. The length term keeps a longer message from merely
// extending a shorter one: length 1 is the byte 8, length 2 is 15 and 146.
std::vector<unsigned char> message(size_t length)
{
    std::vector<unsigned char> m(length);
    for (size_t i = 0; i < length; i++)
        m[i] = static_cast<unsigned char>(i * 131 + length * 7 + 1);
    return m;
}

// WHOLE makes exactly one update call, even for an empty message. BYTES and PIECES make none when
// the count is 0, so finish must then work straight after init.
enum Feeding { WHOLE, BYTES, PIECES };

// The digest of the bytes fed as asked; the buffer beyond the digest length
// must stay untouched.
std::string digestof(const Algorithm &a, const unsigned char *bytes, size_t count, Feeding feeding,
                     std::mt19937 &random)
{
    // The longest digest is 64 bytes, so at least 16 guard bytes follow it.
    unsigned char digest[80];
    memset(digest, 0xee, sizeof digest);
    // The state still holds the previous message of this algorithm, so each digest has to start
    // from init.
    a.ops->init(a.ops->state);
    if (feeding == WHOLE) {
        a.ops->update(a.ops->state, bytes, count);
    } else {
        size_t at = 0;
        while (at < count) {
            // A piece has 0 to 299 bytes, capped by what is left. A size of 0 calls update with
            // nothing and goes round again; 299 spans more than two 128-byte blocks. The generator
            // advances only for PIECES.
            size_t piece = feeding == BYTES ? 1 : std::min<size_t>(count - at, random() % 300);
            a.ops->update(a.ops->state, bytes + at, piece);
            at += piece;
        }
    }
    a.ops->finish(a.ops->state, digest);
    for (size_t i = a.length; i < sizeof digest; i++)
        EXPECT_EQ(digest[i], 0xee) << a.name << " wrote past its digest";
    return hex(digest, a.length);
}

// Every TEST_P of this fixture runs once for each HashPath value given at the instantiation.
// Resetting the path in TearDown keeps a portable run from leaking into later tests.
class Paths : public ::testing::TestWithParam<HashPath> {
protected:
    void SetUp() override { hashpath(GetParam()); }
    void TearDown() override { hashpath(HASH_FASTEST); }
};

TEST_P(Paths, StandardVectors)
{
    // A fixed seed gives the same piece sizes on every run, so a failure can be repeated.
    std::mt19937 random(1);
    for (const Algorithm &a : algorithms) {
        for (int v = 0; v < 4; v++) {
            auto bytes = reinterpret_cast<const unsigned char *>(standard[v]);
            // One expected value serves all three feedings, so the result may not depend on where
            // the input is split.
            for (Feeding f : {WHOLE, BYTES, PIECES})
                EXPECT_EQ(digestof(a, bytes, strlen(standard[v]), f, random), a.vectors[v])
                    << a.name << " vector " << v << " feeding " << f;
        }
        // BYTES is left out here, where it would mean a million update calls for each algorithm.
        std::vector<unsigned char> million(1000000, 'a');
        for (Feeding f : {WHOLE, PIECES})
            EXPECT_EQ(digestof(a, million.data(), million.size(), f, random), a.million) << a.name;
    }
}

// Every length from 0 to 300 covers both block sizes' boundaries (55, 56, 63,
// 64, 111, 112, 127, 128) and the two-block paddings.
TEST_P(Paths, EveryLengthTo300)
{
    std::mt19937 random(2);
    for (const Algorithm &a : algorithms) {
        // Collects the raw digests of all 301 lengths, 4816 bytes for md5, so that a single table
        // string pins every one of them.
        std::vector<unsigned char> digests;
        for (size_t length = 0; length <= 300; length++) {
            // At length 0 the vector's data pointer may be null, and WHOLE passes it to update
            // with a count of 0.
            auto m = message(length);
            // Serves as the reference for the two split feedings. If this digest itself is wrong,
            // only the final comparison shows it, without telling the length.
            std::string whole = digestof(a, m.data(), m.size(), WHOLE, random);
            EXPECT_EQ(digestof(a, m.data(), m.size(), BYTES, random), whole) << a.name << " " << length;
            EXPECT_EQ(digestof(a, m.data(), m.size(), PIECES, random), whole) << a.name << " " << length;
            // digestof returns text, so each pair of digits is turned back into a byte before it
            // is collected: "d4" becomes 212.
            for (size_t i = 0; i < whole.size(); i += 2)
                digests.push_back(static_cast<unsigned char>(std::stoi(whole.substr(i, 2), nullptr, 16)));
        }
        EXPECT_EQ(digestof(a, digests.data(), digests.size(), WHOLE, random), a.lengths) << a.name;
    }
}

// The lambda makes the test names end in "fastest" or "portable" instead of an index.
INSTANTIATE_TEST_SUITE_P(Hashes, Paths, ::testing::Values(HASH_FASTEST, HASH_PORTABLE),
                         [](const auto &info) { return info.param == HASH_FASTEST ? "fastest" : "portable"; });

// Large random inputs in random pieces give the same digest on both paths.
TEST(Hashes, PathsAgreeOnRandomData)
{
    std::mt19937 random(3);
    std::vector<unsigned char> data(1 << 20);
    for (auto &b : data)
        b = static_cast<unsigned char>(random());
    for (const Algorithm &a : algorithms) {
        // The switch comes before digestof, and so before init, so that no digest starts on one
        // path and ends on the other. The loop ends on HASH_FASTEST, the setting the fixture also
        // leaves behind.
        hashpath(HASH_PORTABLE);
        std::string portable = digestof(a, data.data(), data.size(), WHOLE, random);
        hashpath(HASH_FASTEST);
        EXPECT_EQ(digestof(a, data.data(), data.size(), PIECES, random), portable) << a.name;
    }
}

} // namespace
