// The running checksum's inner loop, built once per instruction set that the
// stub may choose at run time: the "baseline" form runs on every processor
// the build targets, the "wide" form (SSE2 on 32-bit x86, AVX2 on x86-64)
// only where the processor reports it. Both give the same checksum.
#pragma once

#include <cstddef>

namespace sfx {

// Adds `size` bytes at `bytes` to `state`, an XXH3_state_t of the xxHash
// header (kept opaque here, so that no other file sees that header compiled
// for an instruction set it must not use).
using checksum_update = void (*)(void* state, const unsigned char* bytes, size_t size);

void checksum_update_baseline(void* state, const unsigned char* bytes, size_t size);

#if SFX_CHECKSUM_WIDE
void checksum_update_wide(void* state, const unsigned char* bytes, size_t size);
#endif

// The fastest form this processor (and its operating system) can run.
checksum_update fastest_checksum_update();

}  // namespace sfx
