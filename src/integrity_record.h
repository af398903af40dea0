// The integrity record: where a package's bodies end and the checksum of
// its table and of every body, kept right after the end record, where a
// reader of the plain layout sees only bytes before the first body. Packages
// without it stay valid.
//
// Layout, INTEGRITY_RECORD_SIZE bytes, little-endian, starting just past the
// end record; the packer then pads to a multiple of 8 before the first body:
//   0   8 bytes  magic "SFXINTEG"
//   8   u16      version, 2
//   10  u16      record size, 136
//   12  u32      entry count, 0 to 12: the table's records
//   16  u64      package length: where the bodies end (a code signature
//                appended later is not part of it)
//   24  u64      the checksum (body_checksum.h) of the table: its records and
//                end record, reserved bytes included
//   32  12 x u64 the checksum of each body in table order; zero past the
//                entry count
//   128 u64      the checksum of bytes 0 to 127
//
// Bytes there whose magic and own checksum hold are the record whatever the
// table's offsets say, and a body that would start inside them makes the
// table damaged; bytes with the magic whose own checksum fails belong to a
// body that starts among them, and are a damaged record otherwise. The fill
// before the marker is never read; it belongs to whoever made the image.
#pragma once

#include <cstdint>

#include "src/layout.h"

namespace sfx {

constexpr char INTEGRITY_MAGIC[] = "SFXINTEG";  // eight bytes, without the NUL
constexpr int32_t INTEGRITY_MAGIC_SIZE = sizeof INTEGRITY_MAGIC - 1;

// What a record's bytes hold.
enum class integrity_state {
    absent,           // no magic: a package without a record
    valid,            // magic, own checksum holds, known version and size
    damaged,          // magic, but the own checksum or a field is wrong
    unknown_version,  // magic, own checksum holds, a version this code does not know
};

// Encodes `record` into `bytes` (INTEGRITY_RECORD_SIZE of them), own
// checksum included.
void encode_integrity_record(const integrity_record& record, unsigned char* bytes);

// Decodes INTEGRITY_RECORD_SIZE `bytes` into `record`, which is written only
// when the answer is valid: the magic, then the own checksum, then version
// and size. A valid record has at most MAX_TABLE_ENTRIES entries, a package
// length under 2 GiB and zero checksums past its entry count.
integrity_state decode_integrity_record(const unsigned char* bytes, integrity_record& record);

// The version field of the record at `bytes` (INTEGRITY_RECORD_SIZE of
// them), whatever the rest holds: what a record of an unknown version says.
unsigned integrity_record_version(const unsigned char* bytes);

}  // namespace sfx
