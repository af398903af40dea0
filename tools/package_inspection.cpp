// sfxpack list, verify and extract: reports on a package read with the stub's own steps.
#include "tools/package_inspection.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "src/failure.h"
#include "src/printable_text.h"
#include "src/reader_session.h"
#include "src/stub.h"
#include "tools/exit_status.h"
#include "tools/package_rules.h"
#include "tools/problem_line.h"
#include "tools/utf8_path.h"

namespace sfx::pack {
namespace {

// The version of the JSON documents' layout, raised on any incompatible change.
// 2: valid UTF-8 shown as itself and a backslash escaped like any other byte;
// null, never -1, for a value verify could not read.
constexpr int JSON_FORMAT = 2;

std::string json_string(const char* text);

// Every problem found with a package: each is reported at once as a line on
// the errors stream, and kept for a JSON verdict.
struct problem_list {
    FILE* errors;
    const char* problem;  // what a failure of the command means: "not sound", ...
    std::vector<std::string> texts;

    void add(const std::string& text) {
        report_problem(errors, text);
        std::string line = text;
        while (!line.empty() && line.back() == '\n')
            line.pop_back();
        texts.push_back(line);
    }

    // A finding about the package at `path`, such as a reading step's
    // failure in the stub's own words, as "PATH: problem: finding".
    void add_finding(const char* path, const std::string& finding) {
        add(std::string(path) + ": " + problem + ": " + finding);
    }
};

// Opens the package at `path` in `session`, finds its marker and runs
// `step`; reports a failure of any of them to `problems` and turns it into an
// exit status.
template <typename Step>
int with_package(const char* path, problem_list& problems, Step step) {
    sfx::reader_session session(path);
    // Opened here, not by the session, to tell the system's reason.
    FILE* package = fopen(path, "rb");
    if (package == nullptr) {
        problems.add(std::string(path) + ": cannot open: " + strerror(errno));
        return EXIT_BAD_INPUT;
    }
    bool ok = session.adopt(package) && session.find_marker() && step(session);
    if (!ok) problems.add_finding(path, session.failure());
    return ok ? EXIT_OK : EXIT_BAD_INPUT;
}

// "1 entry", "2 entries".
std::string count_of(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The JSON array of `texts`.
std::string json_array(const std::vector<std::string>& texts) {
    std::string array = "[";
    for (size_t i = 0; i < texts.size(); ++i)
        array += (i == 0 ? "" : ", ") + json_string(texts[i].c_str());
    return array + "]";
}

// The length of the file at `path`, or -1.
long file_length(const char* path) {
    std::error_code failure;
    const auto length = std::filesystem::file_size(utf8_path(path), failure);
    return failure ? -1 : static_cast<long>(length);
}

std::vector<std::string> table_names(const std::vector<sfx::table_entry>& table) {
    std::vector<std::string> names;
    for (const sfx::table_entry& entry : table)
        names.push_back(entry.name);
    return names;
}

// The length of the valid UTF-8 sequence at `c` (1 to 4), or 0 when the
// bytes there are not one: a stray continuation byte, a sequence cut short,
// an overlong form, a surrogate or a value past U+10FFFF.
size_t utf8_sequence_length(const unsigned char* c) {
    if (c[0] < 0x80) return 1;
    auto continuation = [](unsigned char byte) { return (byte & 0xC0) == 0x80; };
    if (c[0] >= 0xC2 && c[0] <= 0xDF) return continuation(c[1]) ? 2 : 0;
    if (c[0] >= 0xE0 && c[0] <= 0xEF) {
        const unsigned char low = c[0] == 0xE0 ? 0xA0 : 0x80;   // no overlong form
        const unsigned char high = c[0] == 0xED ? 0x9F : 0xBF;  // no surrogate
        return c[1] >= low && c[1] <= high && continuation(c[2]) ? 3 : 0;
    }
    if (c[0] >= 0xF0 && c[0] <= 0xF4) {
        const unsigned char low = c[0] == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = c[0] == 0xF4 ? 0x8F : 0xBF;  // up to U+10FFFF
        return c[1] >= low && c[1] <= high && continuation(c[2]) && continuation(c[3]) ? 4 : 0;
    }
    return 0;
}

// A name or path as a JSON string, by one rule that can be undone: a valid
// UTF-8 sequence stands as itself (control characters as JSON's \u escapes),
// and every other byte, and the backslash itself, as the four characters
// \xNN (in JSON text "\\xNN"). Every backslash in the decoded string thus
// starts such an escape, and no two byte strings give the same JSON string.
// (A name's bytes mean characters of the ANSI code page that runs the
// package, which only the reader can know.)
std::string json_string(const char* text) {
    std::string quoted = "\"";
    const unsigned char* c = reinterpret_cast<const unsigned char*>(text);
    while (*c) {
        char escape[8];
        const size_t length = utf8_sequence_length(c);
        if (length == 0 || *c == '\\') {
            snprintf(escape, sizeof escape, "\\\\x%02X", *c);
            quoted += escape;
            ++c;
        } else if (*c < 0x20 || *c == 0x7F) {
            snprintf(escape, sizeof escape, "\\u%04x", *c);
            quoted += escape;
            ++c;
        } else if (*c == '"') {
            quoted += "\\\"";
            ++c;
        } else {
            quoted.append(reinterpret_cast<const char*>(c), length);
            c += length;
        }
    }
    return quoted + "\"";
}

// `value` as JSON, or null when it is unknown (negative).
std::string json_number(long value) {
    return value < 0 ? "null" : std::to_string(value);
}

// A checksum as sixteen hexadecimal digits.
std::string hex(uint64_t value) {
    char digits[17];
    snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(value));
    return digits;
}

// The first byte outside ASCII in `name`, or 0.
unsigned char first_non_ascii(const std::string& name) {
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x80) return static_cast<unsigned char>(c);
    return 0;
}

void print_listing(const char* path, const sfx::reader_session& session, bool json, FILE* out) {
    const int32_t table_start = session.table_start();
    long marker = static_cast<long>(table_start - sfx::MARKER_LENGTH);
    long bodies_end = static_cast<long>(session.package_length());
    const std::vector<sfx::table_entry> table = session.entries();
    bool empty = table.empty();
    const bool integrity = session.has_integrity_record();
    const sfx::integrity_record record = session.integrity();
    const long length = file_length(path);
    if (json) {
        fprintf(out,
                "{\"format\": %d, \"package\": %s, \"package_length\": %s, \"signed\": %s, "
                "\"marker_offset\": %ld, \"table_offset\": %ld, ",
                JSON_FORMAT, json_string(path).c_str(), json_number(length).c_str(),
                length > bodies_end ? "true" : "false", marker, static_cast<long>(table_start));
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
            if (integrity) fprintf(out, ", \"checksum\": \"%s\"", hex(record.checksums[i]).c_str());
            fprintf(out, "}");
        }
        fprintf(out, "]}\n");
        return;
    }
    fprintf(out, "package     %s, %ld bytes%s\n", shown(path).c_str(), length,
            length > bodies_end ? ", signed" : "");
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
        fprintf(out, "%6d  %-12s  %10ld  %10ld", static_cast<int>(i + 1),
                shown(table[i].name).c_str(), static_cast<long>(table[i].offset),
                static_cast<long>(table[i].size));
        if (integrity) fprintf(out, "  %s", hex(record.checksums[i]).c_str());
        fprintf(out, "\n");
    }
}

}  // namespace

int list_package(const char* path, bool json, FILE* out, FILE* errors) {
    problem_list problems{errors, "cannot list", {}};
    const int status = with_package(path, problems, [&](sfx::reader_session& session) {
        if (!session.load_table()) return false;
        print_listing(path, session, json, out);
        return true;
    });
    if (json && status != EXIT_OK)
        fprintf(out, "{\"format\": %d, \"package\": %s, \"error\": %s}\n", JSON_FORMAT,
                json_string(path).c_str(), json_string(problems.texts.front().c_str()).c_str());
    return status;
}

int verify_package(const char* path, bool require_setup, bool json, FILE* out, FILE* errors) {
    problem_list problems{errors, "not sound", {}};
    long entry_count = -1;
    long bodies_end = -1;
    bool integrity = false;
    int status = with_package(path, problems, [&](sfx::reader_session& session) {
        const bool table_read = session.read_table();
        // What was read stands in the verdict even when a check failed: a
        // record that caught a cut package still tells how many entries it had.
        integrity = session.has_integrity_record();
        if (integrity) entry_count = static_cast<long>(session.integrity().entry_count);
        if (!table_read) return false;
        std::vector<std::string> names = table_names(session.entries());
        entry_count = static_cast<long>(names.size());
        bodies_end = static_cast<long>(session.package_length());
        // Unlike the stub, go on past a bad record to report every one.
        bool records_sound = true;
        for (size_t record = 0; record < names.size(); ++record)
            if (!session.check_record(static_cast<int>(record))) {
                problems.add_finding(path, session.failure());
                records_sound = false;
            }
        for (size_t record = 0; record < names.size(); ++record)
            if (unsigned char byte = first_non_ascii(names[record])) {
                char problem[160];
                snprintf(problem, sizeof problem,
                         "record %d holds the byte 0x%02X outside ASCII; what it means depends on "
                         "the code page of the machine that runs the package.",
                         static_cast<int>(record + 1), byte);
                problems.add_finding(path, problem);
            }
        size_t first = 0, second = 0;
        if (find_case_duplicate(names, first, second))
            problems.add_finding(path, "records " + std::to_string(first + 1) + " (" +
                                           names[first] + ") and " + std::to_string(second + 1) +
                                           " (" + names[second] +
                                           ") differ only in letter case; on Windows the later "
                                           "replaces the earlier.");
        // Every body against the integrity record, whatever else was found,
        // as long as every record's offset lies in the package, so that each
        // body has a place to read.
        if (records_sound && integrity) {
            session.size_table();
            for (size_t record = 0; record < names.size(); ++record)
                if (!session.check_body(static_cast<int>(record)))
                    problems.add_finding(path, session.failure());
        }
        if (require_setup && !has_setup_program(names))
            problems.add_finding(path, std::string("no record is named ") +
                                           sfx::SETUP_PROGRAM_NAME + setup_case_hint(names) +
                                           ", so the package starts nothing.");
        return true;
    });
    const bool sound = status == EXIT_OK && problems.texts.empty();
    if (json)
        fprintf(out,
                "{\"format\": %d, \"package\": %s, \"sound\": %s, \"package_length\": %s, "
                "\"entries\": %s, \"bodies_end\": %s, \"integrity_record\": %s, "
                "\"problems\": %s}\n",
                JSON_FORMAT, json_string(path).c_str(), sound ? "true" : "false",
                json_number(file_length(path)).c_str(), json_number(entry_count).c_str(),
                json_number(bodies_end).c_str(), integrity ? "true" : "false",
                json_array(problems.texts).c_str());
    else if (sound)
        fprintf(out, "%s: sound, %s, bodies end at %ld, %s\n", shown(path).c_str(),
                count_of(static_cast<size_t>(entry_count), "entry", "entries").c_str(), bodies_end,
                integrity ? "every checksum holds" : "no integrity record");
    return sound ? EXIT_OK : EXIT_BAD_INPUT;
}

namespace {

// Where extract_package names each file it has written; null for quiet.
FILE* extracted_names = nullptr;

void name_extracted_file(const char* name) {
    fprintf(extracted_names, "extracted: %s\n", shown(name).c_str());
}

}  // namespace

int extract_package(const char* path, const char* directory, FILE* out, FILE* errors) {
    problem_list problems{errors, "cannot extract", {}};
    extracted_names = out;
    return with_package(path, problems, [&](sfx::reader_session& session) {
        if (!session.load_table()) return false;
        if (directory != nullptr) {
            // Like unzip -d: the directory, and any missing parent, is made.
            // The shared writer opens bare names in the current directory, as
            // the stub does; the package is already open by its own path.
            std::error_code failure;
            std::filesystem::create_directories(utf8_path(directory), failure);
            if (!failure) std::filesystem::current_path(utf8_path(directory), failure);
            if (failure)
                return sfx::set_failure("Unable to enter directory %s: %s.\n",
                                        sfx::shown_path(directory).c_str(),
                                        failure.message().c_str());
        }
        return session.write_files(out != nullptr ? name_extracted_file : nullptr);
    });
}

}  // namespace sfx::pack
