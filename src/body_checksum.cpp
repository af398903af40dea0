// XXH3-64 from the xxHash library: measured on a 1 GiB body it costs about a
// quarter of zlib's CRC-32 (56 ms against 234 ms per GiB, hot in cache, SSE2).
// Everything but the inner loop is compiled here, for size like the rest of
// the stub; the inner loop, which every byte of every body passes, is
// compiled for speed in checksum_update.cpp and chosen by the processor.
#include "src/body_checksum.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "src/checksum_update.h"

namespace sfx {
namespace {

// Module-level like the rest of the stub's state: no allocation.
XXH3_state_t running_state;
// Chosen at the first body, then kept: the processor does not change.
checksum_update update_running_state = nullptr;

}  // namespace

void start_body_checksum() {
    if (update_running_state == nullptr) update_running_state = fastest_checksum_update();
    XXH3_64bits_reset(&running_state);
}

void add_to_body_checksum(const unsigned char* bytes, size_t size) {
    update_running_state(&running_state, bytes, size);
}

uint64_t body_checksum() {
    return XXH3_64bits_digest(&running_state);
}

#ifdef SFX_CHECKSUM_FORM
// On 32-bit x86 the running checksum's baseline form, for processors
// without SSE2 (checksum_update.h), is this file's own scalar code.
void SFX_CHECKSUM_FORM(void* state, const unsigned char* bytes, size_t size) {
    XXH3_64bits_update(static_cast<XXH3_state_t*>(state), bytes, size);
}
#endif

uint64_t checksum_of(const unsigned char* bytes, size_t size) {
    return XXH3_64bits(bytes, size);
}

}  // namespace sfx
