// The command line of sfxpack, parsed into what to do.
#pragma once

#include <string>
#include <vector>

namespace sfx::pack {

enum class command_kind { help, version, create, list, verify, extract };

struct command {
    command_kind kind = command_kind::help;
    command_kind help_topic = command_kind::help;  // help: the command asked about, or help
    std::string output;                            // create: -o, --output OUT
    std::string stub;                // create: --stub STUB; empty for the target's stub
    std::string target;              // create: --target TARGET; empty for the default
    std::vector<std::string> items;  // create: ITEM...
    bool no_setup = false;           // create, verify: --no-setup
    bool no_setup_check = false;     // create, verify: --no-setup-check
    bool no_integrity = false;       // create: --no-integrity
    bool json = false;               // list, verify: --json
    bool quiet = false;              // create, extract: -q, --quiet
    std::string directory;           // extract: -C, --directory DIR; empty for the current one
    std::string package;             // list, verify, extract: PKG
};

// Parses the arguments after the program name, in the usual forms: a short
// option's value joined or separate (-oOUT, -o OUT), short flags bundled
// (-qC DIR), a long option's value after '=' or separate (--target=native,
// --target native), options and operands in any order, and "--" ending the
// options so that an ITEM or PKG may start with '-'. "--help" or "-h" before
// any "--", and not an option's value, asks for help, about the command when
// one is named first. An option that takes a value may be given once,
// --target must name a known target, and -o - is refused (a package is never
// written to standard output). Returns false with "WHAT: problem" in `error` (WHAT being the
// command, or what was given in place of one).
bool parse_command_line(const std::vector<std::string>& arguments, command& result,
                        std::string& error);

// The word that names `kind` on the command line ("create"); empty for help
// and version.
std::string command_name(command_kind kind);

// The text that --help prints: for `topic` help, the overview of every
// command; otherwise that command's own usage and options.
std::string usage_text(command_kind topic = command_kind::help);

}  // namespace sfx::pack
