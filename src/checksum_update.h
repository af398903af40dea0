// The running checksum's inner loop, built once per instruction set that the
// stub may choose at run time: the baseline form runs on every processor the
// build targets; on x86 the SSE2 and AVX2 forms run only where the processor
// (and for AVX2 its operating system) supports them. All give the same
// checksum.
#pragma once

#include <cstddef>

namespace sfx {

// Adds `size` bytes at `bytes` to `state`, an XXH3_state_t of the xxHash
// header (kept opaque here, so that no other file sees that header compiled
// for an instruction set it must not use).
using checksum_update = void (*)(void* state, const unsigned char* bytes, size_t size);

// The forms: baseline in body_checksum.cpp, the others in checksum_update.cpp
// (x86 builds only).
void checksum_update_baseline(void* state, const unsigned char* bytes, size_t size);
void checksum_update_sse2(void* state, const unsigned char* bytes, size_t size);
void checksum_update_avx2(void* state, const unsigned char* bytes, size_t size);

enum class checksum_form { baseline, sse2, avx2 };

// The inner loop of `form`, or nullptr where this build does not hold that
// form or this processor cannot run it.
checksum_update runnable_checksum_update(checksum_form form);

// The fastest form this processor (and its operating system) can run.
checksum_update fastest_checksum_update();

}  // namespace sfx
