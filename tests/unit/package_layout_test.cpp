// The packer's offset plan, worked out from sizes alone: the marker on a
// block boundary of the stub's scan, the table right behind it, the integrity
// record (which every create writes unless told not to) right behind the end
// record, the package padded to a multiple of 8 in front of the first body.
#include "tools/package_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/named_case.h"
#include "tests/support/package_recipe.h"

namespace {

using sfx::test::operator<<;

using sfx::pack::package_layout;

struct layout_case {
    const char* what;
    int64_t image_size;
    std::vector<std::string> names;
    std::vector<int64_t> body_sizes;
    package_layout expected;
    bool record = false;  // room for an integrity record
};

package_layout planned(int64_t marker, int64_t table, int64_t table_end, int64_t first_body,
                       std::vector<int64_t> bodies, int64_t total) {
    package_layout layout;
    layout.marker_offset = marker;
    layout.table_offset = table;
    layout.table_end = table_end;
    layout.first_body_offset = first_body;
    layout.body_offsets = std::move(bodies);
    layout.total_length = total;
    return layout;
}

// `c` with an integrity record, planned as `expected` with the record at
// `record_offset`.
layout_case with_record(layout_case c, const char* what, int64_t record_offset,
                        package_layout expected) {
    c.what = what;
    c.record = true;
    c.expected = std::move(expected);
    c.expected.record_offset = record_offset;
    return c;
}

// The worked example of the layout: a 35328-byte image and ten bodies. The
// package comes to 3068863 bytes, one short of a multiple of 8, so every body
// lies one byte later than the example's offsets.
layout_case worked_example() {
    sfx::test::package_recipe example = sfx::test::example_package_recipe();
    layout_case c{"the worked example", static_cast<int64_t>(example.image.size()), {}, {}, {}};
    for (const sfx::test::recipe_entry& entry : example.entries)
        c.names.push_back(entry.name);
    for (int32_t size : sfx::test::example_package_sizes())
        c.body_sizes.push_back(size);
    c.expected = planned(
        36864, 36894, 37043, 37044,
        {37044, 184493, 232109, 233065, 233094, 539760, 547952, 558704, 751485, 3068859}, 3068864);
    return c;
}

class PlanPackage : public testing::TestWithParam<layout_case> {};

TEST_P(PlanPackage, PlacesEveryPartWhereTheStubWillLook) {
    const layout_case& c = GetParam();
    package_layout plan = sfx::pack::plan_package(c.image_size, c.names, c.body_sizes, c.record);
    EXPECT_EQ(plan.record_offset, c.expected.record_offset);
    EXPECT_EQ(plan.marker_offset, c.expected.marker_offset);
    EXPECT_EQ(plan.table_offset, c.expected.table_offset);
    EXPECT_EQ(plan.table_end, c.expected.table_end);
    EXPECT_EQ(plan.first_body_offset, c.expected.first_body_offset);
    EXPECT_EQ(plan.body_offsets, c.expected.body_offsets);
    EXPECT_EQ(plan.total_length, c.expected.total_length);
}

const layout_case no_entry{"no image and no entry", 0, {}, {}, planned(0, 30, 35, 40, {}, 40)};
const layout_case one_entry{"an image of whole blocks needs no fill", 4096, {"A"}, {3},
                            planned(4096, 4126, 4137, 4141, {4141}, 4144)};
const layout_case empty_bodies{"empty bodies share their offset with the next",
                               100,
                               {"A.TXT", "B.TXT", "C.TXT"},
                               {0, 5, 0},
                               planned(4096, 4126, 4161, 4163, {4163, 4163, 4168}, 4168)};

INSTANTIATE_TEST_SUITE_P(
    Plans, PlanPackage,
    testing::Values(no_entry, one_entry,
                    layout_case{"one byte more starts the next block",
                                4097,
                                {},
                                {},
                                planned(8192, 8222, 8227, 8232, {}, 8232)},
                    layout_case{"a package of a multiple of 8 needs no padding",
                                1,
                                {"AB"},
                                {6},
                                planned(4096, 4126, 4138, 4138, {4138}, 4144)},
                    empty_bodies,
                    // Laid out all the same, in 64 bits: the caller refuses it.
                    layout_case{"2 GiB of bodies",
                                4096,
                                {"BIG.BIN"},
                                {int64_t{1} << 31},
                                planned(4096, 4126, 4143, 4144, {4144}, (int64_t{1} << 31) + 4144)},
                    worked_example()));

// The same with the integrity record: it takes the 136 bytes right after the
// end record, and the padding to a multiple of 8 comes after it.
INSTANTIATE_TEST_SUITE_P(
    PlansWithRecord, PlanPackage,
    testing::Values(
        with_record(no_entry, "the record alone behind the table", 35,
                    planned(0, 30, 35, 176, {}, 176)),
        with_record(one_entry, "the record before the padding", 4137,
                    planned(4096, 4126, 4137, 4277, {4277}, 4280)),
        with_record(layout_case{"", 1, {"AB"}, {6}, {}},
                    "a record that ends on a multiple of 8 needs no padding", 4138,
                    planned(4096, 4126, 4138, 4274, {4274}, 4280)),
        with_record(empty_bodies, "empty bodies behind the record", 4161,
                    planned(4096, 4126, 4161, 4299, {4299, 4299, 4304}, 4304)),
        with_record(worked_example(), "the worked example with its record", 37043,
                    planned(36864, 36894, 37043, 37180,
                            {37180, 184629, 232245, 233201, 233230, 539896, 548088, 558840,
                             751621, 3068995},
                            3069000))));

}  // namespace
