// XXH3-64 from the xxHash library, chosen for its speed: it measured several
// times faster than zlib's CRC-32 on large bodies (the benchmark times what
// it costs a whole extraction: bench/results.md).
// Everything but the inner loop is compiled here, for size like the rest of
// the stub; the inner loop, which every byte of every body passes, is also
// compiled for speed in checksum_update.cpp, and the processor chooses.
#include "src/body_checksum.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "src/checksum_update.h"

namespace sfx {
namespace {

static_assert(sizeof(XXH3_state_t) <= running_checksum::STATE_SIZE &&
                  alignof(XXH3_state_t) <= running_checksum::STATE_ALIGNMENT,
              "XXH3's state fits a running_checksum");

// Chosen at the first running checksum, then kept: the processor does not
// change.
checksum_update fastest_update = nullptr;

XXH3_state_t* state_in(unsigned char* storage) {
    return reinterpret_cast<XXH3_state_t*>(storage);
}

}  // namespace

running_checksum::running_checksum() {
    if (fastest_update == nullptr) fastest_update = fastest_checksum_update();
    XXH3_64bits_reset(state_in(state_));
}

void running_checksum::add(const unsigned char* bytes, size_t size) {
    fastest_update(state_, bytes, size);
}

uint64_t running_checksum::value() const {
    return XXH3_64bits_digest(reinterpret_cast<const XXH3_state_t*>(state_));
}

// The running checksum's baseline form (checksum_update.h): this file's own
// code, built like the rest of the program, for processors without the
// instruction sets of the faster forms.
void checksum_update_baseline(void* state, const unsigned char* bytes, size_t size) {
    XXH3_64bits_update(static_cast<XXH3_state_t*>(state), bytes, size);
}

uint64_t checksum_of(const unsigned char* bytes, size_t size) {
    return XXH3_64bits(bytes, size);
}

}  // namespace sfx
