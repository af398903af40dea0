// The running checksum: every form of its inner loop that this processor can
// run gives xxHash's own XXH3-64 of the same bytes, however they are split.
#include "src/body_checksum.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "src/checksum_update.h"
#include "tests/support/checksum_cases.h"

namespace {

TEST(BodyChecksum, EveryFormGivesXxh3OfTheWholeInAnyPieces) {
    const std::vector<unsigned char> bytes = sfx_test::checksum_sample_bytes();
    for (const auto& [name, form] : sfx_test::CHECKSUM_FORMS) {
        const sfx::checksum_update update = sfx::runnable_checksum_update(form);
        if (update == nullptr) continue;  // not built for, or not run by, this processor
        for (sfx_test::checksum_case c : sfx_test::checksum_cases())
            EXPECT_EQ(sfx_test::checksum_in_pieces(update, bytes, c),
                      XXH3_64bits(bytes.data(), c.total))
                << name << " form, total " << c.total << ", pieces of " << c.piece;
    }
}

#if defined(__i386__) || defined(__x86_64__)
// Each x86 form is offered wherever the processor has its instruction set, so
// that the forms above are all tested on such a machine, and the widest is
// the one taken.
TEST(BodyChecksum, AnX86ProcessorGetsTheWidestFormItRuns) {
    const bool avx2 = __builtin_cpu_supports("avx2");
    EXPECT_EQ(sfx::runnable_checksum_update(sfx::checksum_form::avx2) != nullptr, avx2);
    EXPECT_NE(sfx::runnable_checksum_update(sfx::checksum_form::sse2), nullptr);
    EXPECT_EQ(sfx::fastest_checksum_update(),
              avx2 ? sfx::checksum_update_avx2 : sfx::checksum_update_sse2);
}
#endif

TEST(BodyChecksum, TheRunningChecksumIsTheOneOfTheWhole) {
    const std::vector<unsigned char> bytes = sfx_test::checksum_sample_bytes();
    sfx::running_checksum checksum;
    checksum.add(bytes.data(), 100000);
    sfx::running_checksum copy = checksum;  // a value: each goes on by itself
    checksum.add(bytes.data() + 100000, 200000);
    EXPECT_EQ(checksum.value(), XXH3_64bits(bytes.data(), 300000));
    EXPECT_EQ(copy.value(), XXH3_64bits(bytes.data(), 100000));
    EXPECT_EQ(sfx::checksum_of(bytes.data(), bytes.size()), XXH3_64bits(bytes.data(), bytes.size()));
}

}  // namespace
