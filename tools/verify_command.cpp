// sfxpack verify: reports every breach of a package, not only the first.
#include "tools/verify_command.h"

#include <string>
#include <vector>

#include "src/reader_session.h"
#include "src/layout.h"
#include "tools/json_text.h"
#include "tools/package_reading.h"
#include "tools/package_rules.h"
#include "tools/problem_line.h"

namespace sfx::pack {
namespace {

// What verify learnt of a package, for its summary or JSON verdict; -1 for
// what could not be read.
struct package_facts {
    long entry_count = -1;
    long bodies_end = -1;
    bool integrity = false;
};

// "1 entry", "2 entries".
std::string count_of(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::vector<std::string> table_names(const std::vector<sfx::table_entry>& table) {
    std::vector<std::string> names;
    for (const sfx::table_entry& entry : table)
        names.push_back(entry.name);
    return names;
}

// The first byte outside ASCII in `name`, or 0.
unsigned char first_non_ascii(const std::string& name) {
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x80) return static_cast<unsigned char>(c);
    return 0;
}

// Names that mean something else on the machine that runs the package:
// bytes outside ASCII, names that differ only in letter case.
void check_names(const char* path, const std::vector<std::string>& names,
                 problem_list& problems) {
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
                                       shown_entry_name(names[first]) + ") and " +
                                       std::to_string(second + 1) + " (" +
                                       shown_entry_name(names[second]) +
                                       ") differ only in letter case; on Windows the later "
                                       "replaces the earlier.");
}

// Runs every check on the package open in `session` (its marker found),
// reporting each breach to `problems` and what was read to `facts`. False
// only when the table cannot be read at all.
bool check_package(const char* path, sfx::reader_session& session, bool require_setup,
                   problem_list& problems, package_facts& facts) {
    const bool table_read = session.read_table();
    // What was read stands in the verdict even when a check failed: a
    // record that caught a cut package still tells how many entries it had.
    facts.integrity = session.has_integrity_record();
    if (facts.integrity) facts.entry_count = static_cast<long>(session.integrity().entry_count);
    if (!table_read) return false;
    const std::vector<std::string> names = table_names(session.entries());
    facts.entry_count = static_cast<long>(names.size());
    facts.bodies_end = static_cast<long>(session.package_length());
    // Unlike the stub, go on past a bad record to report every one.
    bool records_sound = true;
    for (size_t record = 0; record < names.size(); ++record)
        if (!session.check_record(static_cast<int>(record))) {
            problems.add_finding(path, session.failure());
            records_sound = false;
        }
    check_names(path, names, problems);
    // Every body against the integrity record, whatever else was found, as
    // long as every record's offset lies in the package, so that each body
    // has a place to read.
    if (records_sound && facts.integrity) {
        session.size_table();
        for (size_t record = 0; record < names.size(); ++record)
            if (!session.check_body(static_cast<int>(record)))
                problems.add_finding(path, session.failure());
    }
    if (require_setup && !has_setup_program(names))
        problems.add_finding(path, std::string("no record is named ") + sfx::SETUP_PROGRAM_NAME +
                                       setup_case_hint(names) + ", so the package starts nothing.");
    return true;
}

}  // namespace

int verify_package(const char* path, bool require_setup, bool json, FILE* out, FILE* errors) {
    problem_list problems{errors, "not sound", {}};
    package_facts facts;
    const int status = with_package(path, problems, [&](sfx::reader_session& session) {
        return check_package(path, session, require_setup, problems, facts);
    });
    const bool sound = status == EXIT_OK && problems.texts.empty();
    if (json)
        fprintf(out,
                "{\"format\": %d, \"package\": %s, \"sound\": %s, \"package_length\": %s, "
                "\"entries\": %s, \"bodies_end\": %s, \"integrity_record\": %s, "
                "\"problems\": %s}\n",
                JSON_FORMAT, json_string(path).c_str(), sound ? "true" : "false",
                json_number(file_length(path)).c_str(), json_number(facts.entry_count).c_str(),
                json_number(facts.bodies_end).c_str(), facts.integrity ? "true" : "false",
                json_array(problems.texts).c_str());
    else if (sound)
        fprintf(out, "%s: sound, %s, bodies end at %ld, %s\n", shown(path).c_str(),
                count_of(static_cast<size_t>(facts.entry_count), "entry", "entries").c_str(),
                facts.bodies_end,
                facts.integrity ? "every checksum holds" : "no integrity record");
    return sound ? EXIT_OK : EXIT_BAD_INPUT;
}

}  // namespace sfx::pack
