// Choosing the running checksum's inner loop by what the processor reports.
// On 32-bit x86 the stub must still start on a processor without SSE2, which
// Windows before 8 runs on, so even SSE2 is a choice at run time, not a build
// flag.
#include "src/checksum_update.h"

#if SFX_CHECKSUM_X86_FORMS
#include <cpuid.h>
#endif

namespace sfx {
namespace {

#if SFX_CHECKSUM_X86_FORMS
// Every Windows that runs on a processor with SSE2 saves its registers at a
// thread switch, so the processor's word is enough.
bool processor_runs_sse2() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (edx & bit_SSE2) != 0;
}

// AVX2 needs the processor's support and the operating system's: the AVX
// registers' upper halves are saved at a thread switch only when the system
// has enabled that state (XCR0 bits 1 and 2), which it shows through OSXSAVE.
// A 32-bit Windows that predates AVX leaves it off, and gets the SSE2 form.
bool processor_runs_avx2() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) return false;
    unsigned xcr0_low = 0, xcr0_high = 0;
    __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
    if ((xcr0_low & 0x6) != 0x6) return false;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
    return (ebx & bit_AVX2) != 0;
}
#endif

}  // namespace

checksum_update runnable_checksum_update(checksum_form form) {
    switch (form) {
    case checksum_form::baseline:
        return checksum_update_baseline;
#if SFX_CHECKSUM_X86_FORMS
    case checksum_form::sse2:
        return processor_runs_sse2() ? checksum_update_sse2 : nullptr;
    case checksum_form::avx2:
        return processor_runs_avx2() ? checksum_update_avx2 : nullptr;
#else
    case checksum_form::sse2:
    case checksum_form::avx2:
        return nullptr;
#endif
    }
    return nullptr;
}

checksum_update fastest_checksum_update() {
    if (checksum_update avx2 = runnable_checksum_update(checksum_form::avx2)) return avx2;
    if (checksum_update sse2 = runnable_checksum_update(checksum_form::sse2)) return sse2;
    return checksum_update_baseline;
}

}  // namespace sfx
