// The running checksum: every form of its inner loop that this processor can
// run gives xxHash's own XXH3-64 of the same bytes, however they are split.
#include "src/body_checksum.h"

#include <gtest/gtest.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cstdint>
#include <vector>

#include "src/checksum_update.h"

namespace {

// Bytes that no form could get right by accident: a simple generator's
// output, long enough for several of XXH3's 1024-byte blocks and a chunk of
// the copy.
std::vector<unsigned char> sample_bytes(size_t size) {
    std::vector<unsigned char> bytes(size);
    uint32_t state = 0x9E3779B9u;
    for (unsigned char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<unsigned char>(state >> 24);
    }
    return bytes;
}

uint64_t running(sfx::checksum_update update, const std::vector<unsigned char>& bytes,
                 size_t total, size_t piece) {
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    for (size_t at = 0; at < total; at += piece)
        update(&state, bytes.data() + at, total - at < piece ? total - at : piece);
    return XXH3_64bits_digest(&state);
}

TEST(BodyChecksum, EveryFormGivesXxh3OfTheWholeInAnyPieces) {
    const std::vector<unsigned char> bytes = sample_bytes(600000);
    // The baseline form and, where the processor has it, the wide one.
    const sfx::checksum_update forms[] = {sfx::checksum_update_baseline,
                                          sfx::fastest_checksum_update()};
    // Lengths around XXH3's short paths, its 64-byte stripes, 256-byte
    // internal buffer and 1024-byte blocks, and beyond a copy chunk.
    const size_t totals[] = {0, 1, 16, 17, 128, 129, 240, 241, 1024, 1025, 4096, 262145, 600000};
    const size_t pieces[] = {1, 63, 256, 1000, 4096, 262144, 600000};
    for (sfx::checksum_update form : forms) {
        for (size_t total : totals) {
            const uint64_t expected = XXH3_64bits(bytes.data(), total);
            for (size_t piece : pieces) {
                if (total > 4096 && piece < 63) continue;  // slow, and no new case
                EXPECT_EQ(running(form, bytes, total, piece), expected)
                    << "total " << total << ", pieces of " << piece;
            }
        }
    }
}

TEST(BodyChecksum, TheRunningChecksumIsTheOneOfTheWhole) {
    const std::vector<unsigned char> bytes = sample_bytes(300000);
    sfx::running_checksum checksum;
    checksum.add(bytes.data(), 100000);
    sfx::running_checksum copy = checksum;  // a value: each goes on by itself
    checksum.add(bytes.data() + 100000, 200000);
    EXPECT_EQ(checksum.value(), XXH3_64bits(bytes.data(), bytes.size()));
    EXPECT_EQ(copy.value(), XXH3_64bits(bytes.data(), 100000));
    EXPECT_EQ(sfx::checksum_of(bytes.data(), bytes.size()), XXH3_64bits(bytes.data(), bytes.size()));
}

}  // namespace
