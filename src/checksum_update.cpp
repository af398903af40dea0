// One form of the running checksum's inner loop. This file is compiled once
// for each form, with its own instruction-set flags and SFX_CHECKSUM_FORM
// naming the function (checksum_update_sse2, checksum_update_avx2): such an
// object may hold instructions that only a processor with that extension
// runs, so nothing in it may be shared with the rest of the program. xxHash's
// functions are therefore all static here (XXH_INLINE_ALL), and the file
// defines no inline function of external linkage that the linker could pick
// in place of another object's copy.
#include "src/checksum_update.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace sfx {

void SFX_CHECKSUM_FORM(void* state, const unsigned char* bytes, size_t size) {
    XXH3_64bits_update(static_cast<XXH3_state_t*>(state), bytes, size);
}

}  // namespace sfx
