/*
 * Checks, for the fuzz harness, that a table the loader accepted agrees with a separate reading of
 * the raw package bytes. read_table_plainly walks the bytes from the table start one record at a
 * time. It stops at the end record, which has an empty name, or at the first rule the table
 * breaks, and it returns that rule as text. check_accepted_table calls it first. It then compares
 * the records with the session's slots, the end slot, the zero slots behind it, where the bodies
 * end and every size, reporting each mismatch through report_finding instead of stopping at the
 * first.
 */
#include "fuzz/table_layout_check.h"

#include <algorithm>
#include <cstring>

#include "fuzz/finding.h"
#include "src/entry_name.h"
#include "src/layout.h"

namespace sfx::fuzz {

// On every early return, `records` holds the records read so far and `record_follows` stays false.
const char* read_table_plainly(const package_bytes& package, int64_t table_start,
                               std::vector<stored_record>& records, bool* record_follows) {
    // Both outputs are cleared first, so a reused vector or flag never carries anything over from
    // an earlier package.
    records.clear();
    if (record_follows != nullptr) *record_follows = false;
    if (package.length >= static_cast<uint64_t>(sfx::PACKAGE_LENGTH_LIMIT))
        return "the package is 2 GiB or larger";
    if (table_start < 0 || static_cast<uint64_t>(table_start) > package.length)
        return "the table starts outside the package";
    uint64_t position = static_cast<uint64_t>(table_start);
    // The stub reads the table as one block: nothing of it may lie beyond.
    const uint64_t end = std::min<uint64_t>(package.length, position + sfx::BLOCK_SIZE);
    // Each pass reads one record: a NUL-terminated name, then a four-byte offset.
    for (;;) {
        std::string name;
        for (;;) {
            // Reaching `end` before a name's NUL means the end record lies past the block or past
            // the package.
            if (position == end) return "no end record within the table block";
            uint8_t byte = package.at(position++);
            if (byte == 0) break;
            name.push_back(static_cast<char>(byte));
        }
        // Four bytes must remain after the NUL for the offset field.
        if (end - position < static_cast<uint64_t>(sfx::OFFSET_FIELD_SIZE))
            return "no end record within the table block";
        uint32_t raw = 0;
        // The offset is little-endian: the bytes 10 01 00 00 give 0x110, which is 272.
        for (int shift = 0; shift < 32; shift += 8)
            raw |= uint32_t{package.at(position++)} << shift;
        // An empty name marks the end record; its offset field is read to keep the byte count
        // right but is not stored.
        if (name.empty()) {
            // Bodies follow their table; the record, when there, follows it too.
            const auto table_end = static_cast<int64_t>(position);
            // The magic is compared only when all eight of its bytes lie within the package.
            bool record = position + 8 <= package.length;
            for (uint64_t i = 0; record && i < 8; ++i)
                record = package.at(position + i) == static_cast<uint8_t>("SFXINTEG"[i]);
            // Bytes after the end record that begin with the magic are the
            // record's to judge, whatever the offsets say: a sound one is the
            // package's even where a body would start inside it.
            for (const stored_record& stored : records)
                if (stored.offset < table_end) return "an offset lies before the end of the table";
            if (record_follows != nullptr) *record_follows = record;
            return nullptr;
        }
        // The limit is checked before a new name is kept, so twelve records pass and a thirteenth
        // fails.
        if (records.size() == static_cast<size_t>(sfx::MAX_TABLE_ENTRIES))
            return "more than 12 records";
        if (sfx::entry_name_problem(name.c_str()) != nullptr) return "a name breaks the name rule";
        // The raw value is read as signed, so 0x80000000 becomes negative and fails the next
        // check.
        const auto offset = static_cast<int32_t>(raw);
        if (offset < 0 || static_cast<uint64_t>(offset) > package.length)
            return "an offset lies outside the package";
        // Equal offsets pass, which allows an entry with an empty body.
        if (!records.empty() && offset < records.back().offset)
            return "an offset is lower than the one before";
        records.push_back({name, offset});
    }
}

void check_accepted_table(const sfx::reader_session& session, const package_bytes& package) {
    std::vector<stored_record> records;
    const auto file_table = session.slots();
    // After a finding, checking goes on with the records read before the rule was broken.
    if (const char* broken = read_table_plainly(package, session.table_start(), records))
        report_finding("an accepted table breaks a rule: %s", broken);

    const size_t count = records.size();
    for (size_t slot = 0; slot < count; ++slot) {
        // Slot `slot` of the session lines up with record `slot` of the package.
        const sfx::table_entry& entry = file_table[slot];
        if (memchr(entry.name, '\0', sizeof entry.name) == nullptr)
            report_finding("slot %zu holds a name without its NUL", slot);
        if (records[slot].name != entry.name || records[slot].offset != entry.offset)
            report_finding("slot %zu holds \"%s\" at %d, the package has \"%s\" at %d", slot,
                           entry.name, entry.offset, records[slot].name.c_str(),
                           records[slot].offset);
    }
    // An end slot has an empty name and a size of zero.
    if (file_table[count].name[0] != '\0' || file_table[count].size != 0)
        report_finding("slot %zu after the last entry is not an end slot", count);
    static const sfx::table_entry zero_slot{};
    // Every slot behind the end slot must still be zero, byte for byte.
    for (size_t slot = count + 1; slot < static_cast<size_t>(sfx::FILE_TABLE_SLOTS); ++slot)
        if (memcmp(&file_table[slot], &zero_slot, sizeof zero_slot) != 0)
            report_finding("slot %zu behind the end slot was written", slot);

    const int64_t bodies_end = session.package_length();
    // With no entries, the lower bound is 0.
    if (bodies_end < (count > 0 ? records.back().offset : 0) ||
        static_cast<uint64_t>(bodies_end) > package.length)
        report_finding("the bodies end at %lld, outside [last offset, %llu]",
                       static_cast<long long>(bodies_end),
                       static_cast<unsigned long long>(package.length));
    int64_t total = 0;
    for (size_t slot = 0; slot < count; ++slot) {
        // For example, offsets 100 and 250 with the bodies ending at 400 give sizes 150 and 150.
        const int64_t next = slot + 1 < count ? records[slot + 1].offset : bodies_end;
        const int64_t expected = next - records[slot].offset;
        if (file_table[slot].size != expected || expected < 0)
            report_finding("slot %zu has size %d, expected %lld", slot, file_table[slot].size,
                           static_cast<long long>(expected));
        // The total adds up the expected sizes, not the slots' sizes, so a wrong slot size is
        // reported only once, in the loop above.
        total += expected;
    }
    if (static_cast<uint64_t>(total) > package.length)
        report_finding("the sizes add up to %lld, more than the package's %llu bytes",
                       static_cast<long long>(total),
                       static_cast<unsigned long long>(package.length));
}

}  // namespace sfx::fuzz
