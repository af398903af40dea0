// Choosing the running checksum's inner loop by what the processor reports.
// On 32-bit x86 the stub must still start on a processor without SSE2, which
// Windows before 8 runs on, so SSE2 is a choice at run time, not a build flag.
#include "src/checksum_update.h"

#if SFX_CHECKSUM_WIDE
#include <cpuid.h>
#endif

namespace sfx {
namespace {

#if SFX_CHECKSUM_WIDE && defined(__x86_64__)
// AVX2 needs the processor's support and the operating system's: the AVX
// registers' upper halves are saved at a thread switch only when the system
// has enabled that state (XCR0 bits 1 and 2), which it shows through OSXSAVE.
bool processor_runs_wide_form() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) return false;
    unsigned xcr0_low = 0, xcr0_high = 0;
    __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
    if ((xcr0_low & 0x6) != 0x6) return false;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
    return (ebx & bit_AVX2) != 0;
}
#elif SFX_CHECKSUM_WIDE
// Every Windows that runs on a processor with SSE2 saves its registers at a
// thread switch, so the processor's word is enough.
bool processor_runs_wide_form() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (edx & bit_SSE2) != 0;
}
#endif

}  // namespace

checksum_update fastest_checksum_update() {
#if SFX_CHECKSUM_WIDE
    if (processor_runs_wide_form()) return checksum_update_wide;
#endif
    return checksum_update_baseline;
}

}  // namespace sfx
