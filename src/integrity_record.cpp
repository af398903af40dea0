// Encoding and decoding the integrity record: the one place that knows its
// bytes, shared by the packer that writes it and every reader.
#include "src/integrity_record.h"

#include <cstring>

#include "src/body_checksum.h"
#include "src/little_endian.h"

namespace sfx {
namespace {

constexpr int32_t VERSION_FIELD = 8;
constexpr int32_t SIZE_FIELD = 10;
constexpr int32_t COUNT_FIELD = 12;
constexpr int32_t LENGTH_FIELD = 16;
constexpr int32_t TABLE_CHECKSUM_FIELD = 24;
constexpr int32_t CHECKSUMS_FIELD = 32;
// 32 + 8 × 12 puts the own checksum at byte 128, so with its 8 bytes the fields end at 136.
constexpr int32_t OWN_CHECKSUM_FIELD = CHECKSUMS_FIELD + 8 * MAX_TABLE_ENTRIES;
static_assert(OWN_CHECKSUM_FIELD + 8 == INTEGRITY_RECORD_SIZE, "the fields fill the record");

}  // namespace

void encode_integrity_record(const integrity_record& record, unsigned char* bytes) {
    // Zeroing first leaves every checksum slot past the entry count at zero, which
    // decode_integrity_record requires of a valid record.
    memset(bytes, 0, INTEGRITY_RECORD_SIZE);
    memcpy(bytes, INTEGRITY_MAGIC, INTEGRITY_MAGIC_SIZE);
    store_le16(INTEGRITY_RECORD_VERSION, bytes + VERSION_FIELD);
    store_le16(INTEGRITY_RECORD_SIZE, bytes + SIZE_FIELD);
    store_le32(record.entry_count, bytes + COUNT_FIELD);
    store_le64(static_cast<uint64_t>(record.package_length), bytes + LENGTH_FIELD);
    store_le64(record.table_checksum, bytes + TABLE_CHECKSUM_FIELD);
    // At most MAX_TABLE_ENTRIES slots are written whatever entry_count holds, so the loop stays
    // inside the 136 bytes.
    for (uint32_t entry = 0; entry < record.entry_count && entry < MAX_TABLE_ENTRIES; ++entry)
        store_le64(record.checksums[entry], bytes + CHECKSUMS_FIELD + 8 * entry);
    // Computed last, over bytes 0 to 127, so it covers every field written above.
    store_le64(checksum_of(bytes, OWN_CHECKSUM_FIELD), bytes + OWN_CHECKSUM_FIELD);
}

integrity_state decode_integrity_record(const unsigned char* bytes, integrity_record& record) {
    if (memcmp(bytes, INTEGRITY_MAGIC, INTEGRITY_MAGIC_SIZE) != 0) return integrity_state::absent;
    // The own checksum first: a flipped bit in the version field is damage,
    // not news of a later version.
    if (read_le64(bytes + OWN_CHECKSUM_FIELD) != checksum_of(bytes, OWN_CHECKSUM_FIELD))
        return integrity_state::damaged;
    if (read_le16(bytes + VERSION_FIELD) != INTEGRITY_RECORD_VERSION)
        return integrity_state::unknown_version;
    // The size field must name exactly 136 bytes for this version.
    if (read_le16(bytes + SIZE_FIELD) != INTEGRITY_RECORD_SIZE) return integrity_state::damaged;
    const uint32_t count = read_le32(bytes + COUNT_FIELD);
    const uint64_t length = read_le64(bytes + LENGTH_FIELD);
    // The length must stay below 2^31, the limit of signed 32-bit offsets, and the count must fit
    // the twelve slots.
    if (count > MAX_TABLE_ENTRIES || length >= static_cast<uint64_t>(PACKAGE_LENGTH_LIMIT))
        return integrity_state::damaged;
    // For a count of 3, slots 3 to 11 must all read zero, as the encoder leaves them.
    for (uint32_t entry = count; entry < MAX_TABLE_ENTRIES; ++entry)
        if (read_le64(bytes + CHECKSUMS_FIELD + 8 * entry) != 0) return integrity_state::damaged;
    // Every check has passed: only a valid record reaches `record`.
    record = integrity_record{};
    record.entry_count = count;
    record.package_length = static_cast<int64_t>(length);
    record.table_checksum = read_le64(bytes + TABLE_CHECKSUM_FIELD);
    for (uint32_t entry = 0; entry < count; ++entry)
        record.checksums[entry] = read_le64(bytes + CHECKSUMS_FIELD + 8 * entry);
    return integrity_state::valid;
}

// Read without any check, so even a damaged record yields a number.
unsigned integrity_record_version(const unsigned char* bytes) {
    return read_le16(bytes + VERSION_FIELD);
}

}  // namespace sfx
