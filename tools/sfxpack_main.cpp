// sfxpack: makes packages for the self-extracting stub and looks inside them.
#include <cstdio>
#include <string>
#include <vector>

#include "src/platform/platform.h"
#include "tools/command_line.h"
#include "tools/exit_status.h"
#include "tools/extract_command.h"
#include "tools/list_command.h"
#include "tools/package_writer.h"
#include "tools/problem_line.h"
#include "tools/progress_line.h"
#include "tools/standard_streams.h"
#include "tools/stub_image.h"
#include "tools/verify_command.h"

namespace {

using namespace sfx::pack;

// The one line create prints on success: what it wrote, from which stub.
void print_summary(const command& given, const package_request& request, const stub_facts& stub,
                   int64_t package_length) {
    printf("%s: %zu %s, %lld bytes, target %s, stub %s%s, integrity record %s\n",
           shown(request.output_path).c_str(), request.items.size(),
           request.items.size() == 1 ? "entry" : "entries", static_cast<long long>(package_length),
           stub.target.c_str(), shown(request.stub_path).c_str(), stub.branded ? " (branded)" : "",
           given.no_integrity ? "off" : "on");
}

int run_create(const command& given) {
    package_request request;
    request.output_path = given.output;
    std::string error;
    // With --stub, --target (when given) says what the stub must be; without
    // it, the target's own stub is taken.
    std::string target = given.target;
    if (given.stub.empty()) {
        if (target.empty()) target = DEFAULT_TARGET;
        if (!locate_stub(target, request.stub_path, error)) {
            report_problem(stderr, error);
            return EXIT_BAD_INPUT;
        }
    } else {
        request.stub_path = given.stub;
    }
    stub_facts stub;
    if (!check_stub_image(request.stub_path, target, stub, error)) {
        report_problem(stderr, error);
        return EXIT_BAD_INPUT;
    }
    request.require_setup = !given.no_setup;
    request.integrity_record = !given.no_integrity;
    if (!given.no_setup_check) request.stub_kind = stub.kind;
    for (const std::string& item : given.items)
        request.items.push_back(parse_pack_item(item));
    progress_line progress(progress_terminal(stderr, !given.quiet),
                           "creating " + shown(request.output_path), 0);
    request.progress = &progress;
    int64_t package_length = 0;
    std::string warning;
    const bool created = create_package(request, error, package_length, warning);
    progress.clear();
    if (!created) {
        report_problem(stderr, error);
        return EXIT_BAD_INPUT;
    }
    if (!warning.empty()) report_problem(stderr, warning);
    if (!given.quiet) print_summary(given, request, stub, package_length);
    return EXIT_OK;
}

// Runs the command that `arguments` give and returns its exit status.
int run_command(const std::vector<std::string>& arguments) {
    command given;
    std::string error;
    if (!parse_command_line(arguments, given, error)) {
        // "WHAT: problem", and where to read how it is done.
        const bool about_command =
            given.kind != command_kind::help && given.kind != command_kind::version;
        report_problem(stderr, error + ": see sfxpack " +
                                   (about_command ? command_name(given.kind) + " " : "") +
                                   "--help");
        return EXIT_USAGE;
    }
    switch (given.kind) {
        case command_kind::help:
            fputs(usage_text(given.help_topic).c_str(), stdout);
            return EXIT_OK;
        case command_kind::version:
            printf("sfxpack %s\n", SFX_VERSION);
            return EXIT_OK;
        case command_kind::create:
            return run_create(given);
        case command_kind::list:
            return list_package(given.package.c_str(), given.json, stdout, stderr);
        case command_kind::verify:
            return verify_package(given.package.c_str(), !given.no_setup, !given.no_setup_check,
                                  given.json, stdout, stderr);
        case command_kind::extract:
            return extract_package(given.package.c_str(),
                                   given.directory.empty() ? nullptr : given.directory.c_str(),
                                   given.quiet ? nullptr : stdout, stderr);
    }
    return EXIT_USAGE;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any file is opened: a package must never land on descriptor 1.
    sfx::keep_standard_descriptors();
    // A file-size limit or a closed output becomes a reported write error.
    // (An interrupt removes the unfinished output through the platform's
    // output set, which installs its own handler.)
    sfx::ignore_write_signals();
    return finish_standard_streams(run_command(std::vector<std::string>(argv + 1, argv + argc)));
}
