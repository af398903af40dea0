// sfxpack verify: reports every breach of a package, not only the first.
#include "tools/verify_command.h"

#include <string>
#include <vector>

#include "src/layout.h"
#include "src/reader_session.h"
#include "tools/json_text.h"
#include "tools/package_reading.h"
#include "tools/package_rules.h"
#include "tools/problem_line.h"
#include "tools/progress_line.h"
#include "tools/stub_origin.h"
#include "tools/program_image.h"

namespace sfx::pack {
namespace {

// What verify learnt of a package, for its summary or JSON verdict; -1 for
// what could not be read.
struct package_facts {
    long entry_count = -1;
    long bodies_end = -1;
    bool integrity = false;
    bool stub_judged = false;  // whether `stub` holds a judgement
    stub_judgement stub;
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

// Whether record `record` of `table` (sized) has a body to read: from its
// offset, not before `table_end`, to the next record's offset or
// `bodies_end`, within the package.
bool body_readable(const std::vector<sfx::table_entry>& table, size_t record, int32_t table_end,
                   int32_t bodies_end) {
    const int64_t start = table[record].offset;
    const int64_t end = record + 1 < table.size() ? table[record + 1].offset : bodies_end;
    return start >= table_end && start <= end && end <= bodies_end;
}

// A SETUP.EXE that the package's stub cannot start, whose body is read from
// the package file at `path` as the stub's image is.
void check_setup_suits_stub(const char* path, const std::vector<sfx::table_entry>& table,
                            int32_t table_end, int32_t bodies_end, problem_list& problems) {
    for (size_t record = 0; record < table.size(); ++record) {
        if (std::string(table[record].name) != sfx::SETUP_PROGRAM_NAME ||
            !body_readable(table, record, table_end, bodies_end))
            continue;
        std::string reason;
        if (judge_setup_program(
                identify_program_file(path),
                identify_program_file(path, table[record].offset, table[record].size),
                reason) == setup_fit::cannot_start)
            problems.add_finding(path, "record " + std::to_string(record + 1) + " (" +
                                           sfx::SETUP_PROGRAM_NAME + "): " + reason + ".");
    }
}

// Runs every check on the package open in `session` (its marker found),
// reporting each breach to `problems` and what was read to `facts`. False
// only when the table cannot be read at all.
bool check_package(const char* path, sfx::reader_session& session, bool require_setup,
                   bool check_setup, problem_list& problems, package_facts& facts,
                   progress_line& progress) {
    // The stub's code is covered by no checksum: compared with the stub
    // sfxpack ships, a damaged copy shows.
    facts.stub = judge_package_stub(path, session.table_start() - sfx::MARKER_LENGTH);
    facts.stub_judged = true;
    if (facts.stub.origin == stub_origin::damaged)
        problems.add_finding(path, "its stub is " + describe(facts.stub) +
                                       ": make the package again.");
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
    for (size_t record = 0; record < names.size(); ++record)
        if (!session.check_record(static_cast<int>(record)))
            problems.add_finding(path, session.failure());
    check_names(path, names, problems);
    // Every body against the integrity record whose place can be read,
    // whatever else was found (a name that breaks the rule, another
    // record's bad offset).
    session.size_table();
    const std::vector<sfx::table_entry> sized = session.entries();
    if (facts.integrity) {
        int64_t body_bytes = 0;
        for (const sfx::table_entry& entry : sized)
            if (entry.size > 0) body_bytes += entry.size;
        progress.set_total(body_bytes);
        session.observe_body_reads(progress_line::observe, &progress);
        for (size_t record = 0; record < sized.size(); ++record)
            if (body_readable(sized, record, session.table_end(), session.package_length()) &&
                !session.check_body(static_cast<int>(record)))
                problems.add_finding(path, session.failure());
    }
    if (check_setup)
        check_setup_suits_stub(path, sized, session.table_end(), session.package_length(),
                               problems);
    if (require_setup && !has_setup_program(names))
        problems.add_finding(path, std::string("no record is named ") + sfx::SETUP_PROGRAM_NAME +
                                       setup_case_hint(names) + ", so the package starts nothing.");
    return true;
}

}  // namespace

int verify_package(const char* path, bool require_setup, bool check_setup, bool json, FILE* out,
                   FILE* errors) {
    problem_list problems{errors, "not sound", {}};
    package_facts facts;
    progress_line progress(progress_terminal(errors, !json), "verifying " + shown(path), 0);
    problems.progress = &progress;
    const int status = with_package(path, problems, [&](sfx::reader_session& session) {
        return check_package(path, session, require_setup, check_setup, problems, facts,
                             progress);
    });
    progress.clear();
    const bool sound = status == EXIT_OK && problems.texts.empty();
    if (json)
        fprintf(out,
                "{\"format\": %d, \"package\": %s, \"sound\": %s, \"package_length\": %s, "
                "\"entries\": %s, \"bodies_end\": %s, \"integrity_record\": %s, "
                "\"problems\": %s, \"stub\": %s}\n",
                JSON_FORMAT, json_string(path).c_str(), sound ? "true" : "false",
                json_number(file_length(path)).c_str(), json_number(facts.entry_count).c_str(),
                json_number(facts.bodies_end).c_str(), facts.integrity ? "true" : "false",
                json_array(problems.texts).c_str(),
                facts.stub_judged ? json_string(origin_name(facts.stub.origin)).c_str() : "null");
    else if (sound)
        fprintf(out, "%s: sound, %s, bodies end at %ld, %s; stub: %s\n", shown(path).c_str(),
                count_of(static_cast<size_t>(facts.entry_count), "entry", "entries").c_str(),
                facts.bodies_end, facts.integrity ? "every checksum holds" : "no integrity record",
                describe(facts.stub).c_str());
    return sound ? EXIT_OK : EXIT_BAD_INPUT;
}

}  // namespace sfx::pack
