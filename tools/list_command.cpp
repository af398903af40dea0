// sfxpack list: prints a package's table as the stub reads it.
#include "tools/list_command.h"

#include <string>
#include <vector>

#include "src/reader_session.h"
#include "src/layout.h"
#include "tools/json_text.h"
#include "tools/package_reading.h"
#include "tools/problem_line.h"

namespace sfx::pack {
namespace {

// Reads everything from a session whose file table is already loaded and prints it, either as one
// JSON document or as aligned text.
void print_listing(const char* path, const sfx::reader_session& session, bool json, FILE* out) {
    const int32_t table_start = session.table_start();
    // The marker lies just before the table, MARKER_LENGTH bytes long, so its offset is derived
    // from the table's start rather than read.
    long marker = static_cast<long>(table_start - sfx::MARKER_LENGTH);
    long bodies_end = static_cast<long>(session.package_length());
    const std::vector<sfx::table_entry> table = session.entries();
    bool empty = table.empty();
    const bool integrity = session.has_integrity_record();
    const sfx::integrity_record record = session.integrity();
    // The length of the whole file on disk, which can run past bodies_end; json_number prints a
    // negative one as null.
    const int64_t length = file_length(path);
    if (json) {
        fprintf(out,
                "{\"format\": %d, \"package\": %s, \"package_length\": %s, \"signed\": %s, "
                "\"marker_offset\": %ld, \"table_offset\": %ld, ",
                JSON_FORMAT, json_string(path).c_str(), json_number(length).c_str(),
                length > bodies_end ? "true" : "false", marker, static_cast<long>(table_start));
        // An empty table has no first body, so its offset is null rather than a number.
        if (empty)
            fprintf(out, "\"first_body_offset\": null, ");
        else
            fprintf(out, "\"first_body_offset\": %ld, ", static_cast<long>(table[0].offset));
        fprintf(out, "\"bodies_end\": %ld, \"integrity_record\": %s, \"entries\": [", bodies_end,
                integrity ? "true" : "false");
        for (size_t i = 0; i < table.size(); ++i) {
            fprintf(out, "%s{\"record\": %d, \"name\": %s, \"offset\": %ld, \"size\": %ld",
                    i == 0 ? "" : ", ", static_cast<int>(i + 1), json_string(table[i].name).c_str(),
                    static_cast<long>(table[i].offset), static_cast<long>(table[i].size));
            // The integrity record's checksums are taken by the table's position, so record i+1
            // shows checksums[i].
            if (integrity) fprintf(out, ", \"checksum\": \"%s\"", hex(record.checksums[i]).c_str());
            fprintf(out, "}");
        }
        fprintf(out, "]}\n");
        return;
    }
    // The text form carries the same facts; a signed package adds ", signed" after its length.
    fprintf(out, "package     %s, %lld bytes%s\n", shown(path).c_str(),
            static_cast<long long>(length), length > bodies_end ? ", signed" : "");
    fprintf(out, "marker      at %ld\n", marker);
    fprintf(out, "table       at %ld\n", static_cast<long>(table_start));
    if (empty)
        fprintf(out, "bodies      none, the package ends at %ld\n", bodies_end);
    else
        fprintf(out, "bodies      from %ld to %ld\n", static_cast<long>(table[0].offset),
                bodies_end);
    fprintf(out, "integrity   %s\n",
            integrity ? "a record of the length and every checksum (XXH3-64)" : "no record");
    fprintf(out, "record  name              offset        size%s\n", integrity ? "  checksum" : "");
    for (size_t i = 0; i < table.size(); ++i) {
        // Record numbers count from 1, like the JSON "record" field. The name is padded to twelve
        // columns, and a longer name pushes the offset and size columns to the right.
        fprintf(out, "%6d  %-12s  %10ld  %10ld", static_cast<int>(i + 1),
                shown_entry_name(table[i].name).c_str(), static_cast<long>(table[i].offset),
                static_cast<long>(table[i].size));
        if (integrity) fprintf(out, "  %s", hex(record.checksums[i]).c_str());
        fprintf(out, "\n");
    }
}

}  // namespace

int list_package(const char* path, bool json, FILE* out, FILE* errors) {
    problem_list problems{errors, "cannot list", {}};
    // with_package opens the package and finds its marker before this step runs. A false return
    // hands the session's failure to `problems`.
    const int status = with_package(path, problems, [&](sfx::reader_session& session) {
        if (!session.load_file_table()) return false;
        print_listing(path, session, json, out);
        return true;
    });
    // With --json, a failure still prints one document, so a reader always gets JSON; its error is
    // the first problem text kept in `problems`.
    if (json && status != EXIT_OK)
        fprintf(out, "{\"format\": %d, \"package\": %s, \"error\": %s}\n", JSON_FORMAT,
                json_string(path).c_str(), json_string(problems.texts.front().c_str()).c_str());
    return status;
}

}  // namespace sfx::pack
