// The Windows builds' check of the running checksum's forms, run under Wine
// by scripts/test-windows.sh: the 32-bit forms (baseline, SSE2 at -O2, AVX2)
// exist only in the i686 build, which the native unit test cannot run. Each
// form this processor runs must give XXH3-64 for every case the unit test
// uses; a processor with AVX2 must be offered that form. Prints one line per
// form (and per fault), exits 1 on any fault.
#include <cstdio>

#include "tests/support/checksum_cases.h"

int main() {
    const std::vector<unsigned char> bytes = sfx_test::checksum_sample_bytes();
    int faults = 0;
    for (const auto& [name, form] : sfx_test::CHECKSUM_FORMS) {
        const sfx::checksum_update update = sfx::runnable_checksum_update(form);
        if (update == nullptr) {
            printf("checksum form %s: not run by this processor\n", name);
            continue;
        }
        int wrong = 0;
        for (sfx_test::checksum_case c : sfx_test::checksum_cases()) {
            if (sfx_test::checksum_in_pieces(update, bytes, c) == XXH3_64bits(bytes.data(), c.total))
                continue;
            fprintf(stderr, "checksum form %s: wrong for %u bytes in pieces of %u\n", name,
                    static_cast<unsigned>(c.total), static_cast<unsigned>(c.piece));
            ++wrong;
        }
        printf("checksum form %s: %s\n", name, wrong == 0 ? "right in every case" : "WRONG");
        faults += wrong;
    }
    if (__builtin_cpu_supports("avx2") &&
        sfx::runnable_checksum_update(sfx::checksum_form::avx2) == nullptr) {
        fprintf(stderr, "checksum form avx2: not offered, though the processor has AVX2\n");
        ++faults;
    }
    return faults == 0 ? 0 : 1;
}
