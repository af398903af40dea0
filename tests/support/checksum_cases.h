// The cases every form of the running checksum's inner loop must pass, shared
// by the unit test and by the Windows builds' check under Wine (whose 32-bit
// forms the native build cannot run): a form fed the first `total` bytes of
// checksum_sample_bytes() in pieces of `piece` bytes must give xxHash's own
// XXH3-64 of them. Needs xxHash's header on the include path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "src/checksum_update.h"

namespace sfx_test {

struct checksum_case {
    size_t total;
    size_t piece;
};

// Bytes that no form could get right by accident: a simple generator's
// output, long enough for several of XXH3's 1024-byte blocks and a chunk of
// the copy.
inline std::vector<unsigned char> checksum_sample_bytes() {
    std::vector<unsigned char> bytes(600000);
    uint32_t state = 0x9E3779B9u;
    for (unsigned char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<unsigned char>(state >> 24);
    }
    return bytes;
}

// Lengths around XXH3's short paths, its 64-byte stripes, 256-byte internal
// buffer and 1024-byte blocks, and beyond a copy chunk, each in pieces from
// one byte to the whole.
inline std::vector<checksum_case> checksum_cases() {
    const size_t totals[] = {0, 1, 16, 17, 128, 129, 240, 241, 1024, 1025, 4096, 262145, 600000};
    const size_t pieces[] = {1, 63, 256, 1000, 4096, 262144, 600000};
    std::vector<checksum_case> cases;
    for (size_t total : totals)
        for (size_t piece : pieces)
            if (total <= 4096 || piece >= 63) cases.push_back({total, piece});  // else slow, no new case
    return cases;
}

// What `update` gives for the first `total` of `bytes` in pieces of `piece`.
inline uint64_t checksum_in_pieces(sfx::checksum_update update,
                                   const std::vector<unsigned char>& bytes, checksum_case c) {
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    for (size_t at = 0; at < c.total; at += c.piece)
        update(&state, bytes.data() + at, c.total - at < c.piece ? c.total - at : c.piece);
    return XXH3_64bits_digest(&state);
}

// Every form, by name.
struct named_checksum_form {
    const char* name;
    sfx::checksum_form form;
};
inline constexpr named_checksum_form CHECKSUM_FORMS[] = {
    {"baseline", sfx::checksum_form::baseline},
    {"sse2", sfx::checksum_form::sse2},
    {"avx2", sfx::checksum_form::avx2}};

}  // namespace sfx_test
