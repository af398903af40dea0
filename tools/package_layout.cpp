// Planning where every part of a package goes, from the sizes alone.
#include "tools/package_layout.h"

#include "src/layout.h"

namespace sfx::pack {
namespace {

// Rounds up to the next multiple by adding multiple - 1 before the truncating division, so
// round_up(13, 8) is 20 / 8 * 8 = 16, and a value already on a multiple stays put: round_up(16, 8)
// is 16.
int64_t round_up(int64_t value, int64_t multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

}  // namespace

package_layout plan_package(int64_t image_size, const std::vector<std::string>& names,
                            const std::vector<int64_t>& body_sizes, bool integrity_record) {
    package_layout layout;
    layout.marker_offset = round_up(image_size, MARKER_ALIGNMENT);
    layout.table_offset = layout.marker_offset + sfx::MARKER_LENGTH;
    // The table is the end record plus, for each name, its bytes, one terminating zero and an
    // offset field, so a name such as "A.TXT" adds 6 + OFFSET_FIELD_SIZE bytes.
    int64_t table_size = sfx::END_RECORD_SIZE;
    for (const std::string& name : names)
        table_size += static_cast<int64_t>(name.size()) + 1 + sfx::OFFSET_FIELD_SIZE;
    layout.table_end = layout.table_offset + table_size;
    // The record follows the end record, bound to the table it describes.
    if (integrity_record) layout.record_offset = layout.table_end;
    const int64_t record_size = integrity_record ? sfx::INTEGRITY_RECORD_SIZE : 0;

    int64_t bodies_size = 0;
    for (int64_t size : body_sizes)
        bodies_size += size;
    // The padding goes in front of the first body, not after the last one, so the bodies end
    // exactly at total_length: when the table, the record and the bodies come to 1013 bytes, the
    // total is 1016 and 3 zero bytes precede the first body.
    layout.total_length =
        round_up(layout.table_end + record_size + bodies_size, PACKAGE_ALIGNMENT);
    layout.first_body_offset = layout.total_length - bodies_size;

    int64_t offset = layout.first_body_offset;
    // Bodies follow one another without gaps, in the order of body_sizes.
    for (int64_t size : body_sizes) {
        layout.body_offsets.push_back(offset);
        offset += size;
    }
    return layout;
}

}  // namespace sfx::pack
