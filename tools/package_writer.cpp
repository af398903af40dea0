// sfxpack create: writing a package file from a stub image and input files.
#include "tools/package_writer.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "src/body_checksum.h"
#include "src/entry_name.h"
#include "src/integrity_record.h"
#include "src/little_endian.h"
#include "src/platform/platform.h"
#include "src/reader_session.h"
#include "src/layout.h"
#include "tools/file_kind.h"
#include "tools/package_layout.h"
#include "tools/package_rules.h"
#include "tools/temp_output.h"
#include "tools/utf8_path.h"

namespace sfx::pack {
namespace {

namespace fs = std::filesystem;

// Bodies of any size pass through this one buffer.
constexpr size_t COPY_BUFFER_SIZE = 64 * 1024;
unsigned char copy_buffer[COPY_BUFFER_SIZE];

std::string in_quotes(const std::string& text) {
    return "\"" + text + "\"";
}

// Every rule about the table itself, checked before any file is touched.
bool check_entries(const package_request& request, std::string& error) {
    const std::vector<pack_item>& items = request.items;
    if (items.size() > static_cast<size_t>(sfx::MAX_TABLE_ENTRIES)) {
        error = request.output_path + ": too many entries: " + std::to_string(items.size()) +
                " given, a package holds at most " + std::to_string(sfx::MAX_TABLE_ENTRIES);
        return false;
    }
    std::vector<std::string> names;
    for (const pack_item& item : items) {
        if (item.path.empty()) {
            error = item.name + "=: cannot pack: no file given after '='";
            return false;
        }
        // Before the length: "sub/README.TXT" is too long too, but the
        // folder is the mistake to name.
        const size_t folder_end = item.name.find_last_of("/\\");
        if (folder_end != std::string::npos) {
            const std::string base = item.name.substr(folder_end + 1);
            error = item.path + ": bad entry name " + in_quotes(item.name) +
                    ": names cannot hold folders; every file lands in the folder the package "
                    "runs in" +
                    (base.empty() ? "" : " (give " + base + "=" + item.path + ")");
            return false;
        }
        if (const char* problem = sfx::entry_name_problem(item.name.c_str())) {
            error = item.path + ": bad entry name " + in_quotes(item.name) + ": it " + problem;
            return false;
        }
        if (first_non_ascii(item.name) != 0) {
            error = item.path + ": bad entry name " + in_quotes(item.name) +
                    ": it holds characters outside ASCII, whose meaning depends on the code "
                    "page of the machine that runs the package";
            return false;
        }
        names.push_back(item.name);
    }
    size_t first = 0, second = 0;
    if (find_case_duplicate(names, first, second)) {
        if (names[first] == names[second])  // most likely the same file given twice
            error =
                items[second].path + ": bad entry name " + in_quotes(names[second]) +
                ": it is given twice" +
                (items[first].path == items[second].path ? " (the same file)"
                                                         : " (also for " + items[first].path + ")");
        else
            error = items[second].path + ": bad entry name " + in_quotes(names[second]) +
                    ": it is already taken by " + in_quotes(names[first]) +
                    " (names that differ only in letter case are one file on Windows)";
        return false;
    }
    if (request.require_setup && !has_setup_program(names)) {
        error = request.output_path + ": no " + sfx::SETUP_PROGRAM_NAME + ": no entry is named " +
                sfx::SETUP_PROGRAM_NAME + ", the program the package starts";
        // A name in the wrong case is a slip to correct, not a package
        // meant to start nothing: the remedy is the rename alone.
        const int variant = setup_case_variant(names);
        if (variant < 0)
            error += " (give --no-setup to pack without one)";
        else
            error += " (" + names[static_cast<size_t>(variant)] +
                     " differs from it only in letter case: give it as " +
                     sfx::SETUP_PROGRAM_NAME + "=" + items[static_cast<size_t>(variant)].path + ")";
        return false;
    }
    return true;
}

// The size of the regular file at `path`, or false with the reason.
bool regular_file_size(const std::string& path, int64_t& size, std::string& error) {
    if (!check_regular_file(path, "cannot open", "cannot pack", error)) return false;
    std::error_code failure;
    uintmax_t length = fs::file_size(utf8_path(path), failure);
    if (failure) {
        error = path + ": cannot read its size: " + failure.message();
        return false;
    }
    size = static_cast<int64_t>(length);
    return true;
}

// False, with the line that a failed write of the package at `out_path`
// gets, naming the system's reason (errno).
bool package_write_failed(const std::string& out_path, std::string& error) {
    error = out_path + ": cannot write the package file: " + strerror(errno);
    return false;
}

bool write_bytes(FILE* out, const void* bytes, size_t count, const std::string& out_path,
                 std::string& error) {
    if (count == 0 || fwrite(bytes, 1, count, out) == count) return true;
    return package_write_failed(out_path, error);
}

bool write_zeros(FILE* out, int64_t count, const std::string& out_path, std::string& error) {
    static const unsigned char zeros[4096] = {};
    while (count > 0) {
        size_t piece =
            count < static_cast<int64_t>(sizeof zeros) ? static_cast<size_t>(count) : sizeof zeros;
        if (!write_bytes(out, zeros, piece, out_path, error)) return false;
        count -= static_cast<int64_t>(piece);
    }
    return true;
}

// Copies the file at `path`, which must still be `expected` bytes long, to
// `out`. The offsets in the table were worked out from that size, so a file
// that grows or shrinks meanwhile would corrupt the package.
bool copy_file(const std::string& path, int64_t expected, FILE* out, const std::string& out_path,
               progress_line* progress, std::string& error, uint64_t* checksum = nullptr) {
    sfx::running_checksum body_checksum;
    FILE* in = fopen(path.c_str(), "rb");
    if (in == nullptr) {
        error = path + ": cannot open: " + strerror(errno);
        return false;
    }
    int64_t copied = 0;
    bool ok = true;
    for (;;) {
        size_t got = fread(copy_buffer, 1, sizeof copy_buffer, in);
        if (got == 0) break;
        if (static_cast<int64_t>(got) > expected - copied) {
            copied += static_cast<int64_t>(got);
            break;
        }
        if (checksum != nullptr) body_checksum.add(copy_buffer, got);
        if (!write_bytes(out, copy_buffer, got, out_path, error)) {
            ok = false;
            break;
        }
        copied += static_cast<int64_t>(got);
        if (progress != nullptr) progress->advance(static_cast<int64_t>(got));
    }
    if (ok && ferror(in)) {
        error = path + ": cannot read: " + strerror(errno);
        ok = false;
    } else if (ok && copied != expected) {
        error = path + ": cannot pack: it changed size while being packed (it was " +
                std::to_string(expected) + " bytes)";
        ok = false;
    }
    fclose(in);
    if (ok && checksum != nullptr) *checksum = body_checksum.value();
    return ok;
}

// A Windows stub starts SETUP.EXE with CreateProcess, which starts only a PE
// program of a machine Windows runs; a native stub starts it with exec,
// which cannot start a PE one or another machine's. Either way a wrong
// SETUP.EXE would be installed, and then nothing started. One that only
// 64-bit Windows can start is packed, with a warning.
bool check_setup_program(const package_request& request, std::string& error, std::string& warning) {
    for (const pack_item& item : request.items) {
        if (item.name != sfx::SETUP_PROGRAM_NAME) continue;
        std::string reason;
        switch (judge_setup_program(request.stub_kind, identify_program_file(item.path), reason)) {
            case setup_fit::fits:
                return true;
            case setup_fit::needs_64_bit_windows:
                warning = item.path + ": packed as " + sfx::SETUP_PROGRAM_NAME + ", but " + reason +
                          " (give --no-setup-check to silence this)";
                return true;
            case setup_fit::cannot_start:
                error = item.path + ": refused as " + sfx::SETUP_PROGRAM_NAME + ": " + reason +
                        " (give --no-setup-check to pack it anyway)";
                return false;
        }
    }
    return true;
}

// Readers take sound integrity-record bytes right after the end record for
// the package's record whatever the offsets say, so a package without a
// record cannot have its first body start there with such bytes: the stub
// would refuse it. Only when no padding comes between them.
bool check_first_body_is_no_record(const package_request& request, const package_layout& layout,
                                   std::string& error) {
    if (request.integrity_record || request.items.empty() ||
        layout.first_body_offset != layout.table_end)
        return true;
    const std::string& path = request.items.front().path;
    unsigned char bytes[sfx::INTEGRITY_RECORD_SIZE];
    FILE* in = fopen(path.c_str(), "rb");
    if (in == nullptr) return true;  // its copy will tell why
    const size_t got = fread(bytes, 1, sizeof bytes, in);
    fclose(in);
    sfx::integrity_record record{};
    const sfx::integrity_state state = got == sizeof bytes
                                           ? sfx::decode_integrity_record(bytes, record)
                                           : sfx::integrity_state::absent;
    if (state == sfx::integrity_state::absent || state == sfx::integrity_state::damaged)
        return true;
    error = path +
            ": cannot pack first with --no-integrity: it begins with an integrity "
            "record, which the stub would take for the package's own; put another file "
            "first, or keep the record";
    return false;
}

// The package replaces OUT only at the end, by rename: were OUT also the stub
// or an input, that file would be lost for good.
bool check_output_is_no_input(const package_request& request, std::string& error) {
    std::error_code failure;
    if (!fs::exists(utf8_path(request.output_path), failure)) return true;
    std::vector<std::string> inputs = {request.stub_path};
    for (const pack_item& item : request.items)
        inputs.push_back(item.path);
    for (const std::string& input : inputs)
        if (fs::equivalent(utf8_path(request.output_path), utf8_path(input), failure)) {
            error = request.output_path + ": cannot replace: it is also an input (" + input +
                    "), which writing the package there would destroy";
            return false;
        }
    return true;
}

void append_le32(std::string& bytes, int64_t value) {
    unsigned char field[sfx::OFFSET_FIELD_SIZE];
    sfx::store_le32(static_cast<uint32_t>(value), field);
    bytes.append(reinterpret_cast<const char*>(field), sizeof field);
}

// The marker, the table records and the end record with zero reserved bytes.
std::string table_bytes(const package_request& request, const package_layout& layout) {
    std::string bytes = std::string(sfx::marker_vendor) + sfx::marker_suffix;
    for (size_t i = 0; i < request.items.size(); ++i) {
        bytes += request.items[i].name;
        bytes.push_back('\0');
        append_le32(bytes, layout.body_offsets[i]);
    }
    bytes.push_back('\0');
    append_le32(bytes, 0);
    return bytes;
}

// The stub takes the first marker in its file as the table's: one inside the
// stub image would make it read a table from the wrong place. Asks the stub's
// own search, over the bytes written so far, where the first marker is.
bool check_marker_is_first(const temp_output& output, const package_layout& layout,
                           const std::string& stub_path, std::string& error) {
    if (fflush(output.stream()) != 0) return package_write_failed(output.path(), error);
    sfx::reader_session session(output.path().c_str());
    // Opened by the platform, which can open the file while it is held for
    // an interrupt's removal.
    int64_t length = 0;
    int system_error = 0;
    if (!session.adopt(
            sfx::open_regular_without_waiting(output.path().c_str(), length, system_error))) {
        error = output.path() + ": cannot read back the package file: " +
                std::system_category().message(system_error);
        return false;
    }
    // The table follows the marker written here, so the search finds that
    // one when it finds no earlier one, unless reading back fails.
    if (!session.find_table_marker()) {
        error = output.path() + ": cannot read back the package file: " + session.failure();
        return false;
    }
    int64_t first_marker = int64_t{session.table_start()} - sfx::MARKER_LENGTH;
    if (first_marker == layout.marker_offset) return true;
    error = stub_path + ": unusable stub: its image contains the table marker at offset " +
            std::to_string(first_marker);
    return false;
}

// Writes the record into the room the layout left for it after the table,
// now that every body's checksum is known.
bool write_integrity_record(FILE* out, const package_layout& layout,
                            const sfx::integrity_record& record, const std::string& out_path,
                            std::string& error) {
    unsigned char bytes[sfx::INTEGRITY_RECORD_SIZE];
    sfx::encode_integrity_record(record, bytes);
    if (fseek(out, static_cast<long>(layout.record_offset), SEEK_SET) != 0)
        return package_write_failed(out_path, error);
    return write_bytes(out, bytes, sizeof bytes, out_path, error);
}

}  // namespace

bool create_package(const package_request& request, std::string& error, int64_t& package_length,
                    std::string& warning) {
    if (!check_entries(request, error)) return false;

    int64_t image_size = 0;
    if (!regular_file_size(request.stub_path, image_size, error)) return false;
    if (image_size == 0) {
        error = request.stub_path + ": not a stub: the image is empty";
        return false;
    }
    std::vector<std::string> names;
    std::vector<int64_t> body_sizes;
    for (const pack_item& item : request.items) {
        int64_t size = 0;
        if (!regular_file_size(item.path, size, error)) return false;
        names.push_back(item.name);
        body_sizes.push_back(size);
    }
    if (!check_output_is_no_input(request, error) || !check_setup_program(request, error, warning))
        return false;
    package_layout layout = plan_package(image_size, names, body_sizes, request.integrity_record);
    if (layout.total_length >= sfx::PACKAGE_LENGTH_LIMIT) {
        error = request.output_path + ": too large: the package would be " +
                std::to_string(layout.total_length) +
                " bytes; it must stay under 2 GiB, since its offsets are signed 32-bit values";
        return false;
    }
    if (!check_first_body_is_no_record(request, layout, error)) return false;

    temp_output output;
    if (!output.create(request.output_path, error)) return false;
    FILE* out = output.stream();
    const std::string& out_path = request.output_path;

    std::string table = table_bytes(request, layout);
    if (request.progress != nullptr) request.progress->set_total(layout.total_length);
    if (!copy_file(request.stub_path, image_size, out, out_path, request.progress, error) ||
        !write_zeros(out, layout.marker_offset - image_size, out_path, error) ||
        !write_bytes(out, table.data(), table.size(), out_path, error) ||
        !check_marker_is_first(output, layout, request.stub_path, error) ||
        !write_zeros(out, layout.first_body_offset - layout.table_end, out_path, error))
        return false;
    sfx::integrity_record record{};
    record.entry_count = static_cast<uint32_t>(request.items.size());
    record.package_length = layout.total_length;
    record.table_checksum =
        sfx::checksum_of(reinterpret_cast<const unsigned char*>(table.data()) + sfx::MARKER_LENGTH,
                         table.size() - sfx::MARKER_LENGTH);
    for (size_t i = 0; i < request.items.size(); ++i)
        if (!copy_file(request.items[i].path, body_sizes[i], out, out_path, request.progress,
                       error, &record.checksums[i]))
            return false;
    if (request.integrity_record && !write_integrity_record(out, layout, record, out_path, error))
        return false;
    if (!output.commit(error)) return false;
    package_length = layout.total_length;
    return true;
}

}  // namespace sfx::pack
