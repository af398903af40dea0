// The checksum of packed bodies and of the integrity record: XXH3, 64 bits.
// It detects damage (a cut download, a flipped bit), not tampering: whoever
// can change a body can change its checksum too; a code signature covers that.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sfx {

// A checksum of bytes added in pieces, such as a body copied chunk by chunk.
// A value type: each object keeps its own state, so the stub and the packer
// each keep theirs.
class running_checksum {
public:
    // Starts over no bytes.
    running_checksum();
    // Adds `size` bytes at `bytes`.
    void add(const unsigned char* bytes, size_t size);
    // The checksum of every byte added so far: the same value as checksum_of
    // over all of them at once.
    uint64_t value() const;

    // Room for XXH3's state, kept opaque here so that no file that includes
    // this one sees the xxHash header (checksum_update.h says why);
    // body_checksum.cpp checks that the state fits.
    static constexpr size_t STATE_SIZE = 576;
    static constexpr size_t STATE_ALIGNMENT = 64;

private:
    alignas(STATE_ALIGNMENT) unsigned char state_[STATE_SIZE];
};

// The checksum of `size` bytes at `bytes` in one go.
uint64_t checksum_of(const unsigned char* bytes, size_t size);

}  // namespace sfx
