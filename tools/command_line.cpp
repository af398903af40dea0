// Parsing sfxpack's command line: commands, their options and operands.
#include "tools/command_line.h"

#include "tools/stub_image.h"

namespace sfx::pack {
namespace {

// Each command's word and its synopsis, written once: its own help and the
// overview both show it. The synopsis is one or two lines, the second one
// shown aligned under the first.
struct command_name_entry {
    // The word matched exactly, letter case included, against the first argument, and the word
    // shown in help and in error messages.
    const char* name;
    // The kind that find_command stores into the caller's variable when the name matches.
    command_kind kind;
    // The first synopsis line, printed after "sfxpack NAME ".
    const char* synopsis;
    const char* synopsis_more;  // null for none
};
// The order here sets the order of the overview's synopsis lines. find_command and command_name
// both scan it linearly, and help and version have no entry, so no word names them and
// command_name gives them an empty string.
const command_name_entry COMMANDS[] = {
    {"create", command_kind::create, "-o OUT [--target TARGET] [--stub STUB] [--no-setup]",
     "[--no-setup-check] [--no-integrity] [-q] ITEM..."},
    {"list", command_kind::list, "[--json] PKG", nullptr},
    {"verify", command_kind::verify, "[--no-setup] [--no-setup-check] [--json] PKG", nullptr},
    {"extract", command_kind::extract, "[-C DIR] [-q] PKG", nullptr}};

// Which options each command takes, by short letter (0 for none) and long
// name (null for none); a value-taking option stores into the string it
// points at, a flag into the bool.
struct option_spec {
    // The letter after a single '-', or 0 when the option has no short form.
    char letter;
    const char* name;
    // The command the entry belongs to. An option shared by commands, such as --json, has one
    // entry per command.
    command_kind kind;
    // Pointer to the string member of command that receives the value; null for a flag.
    std::string command::*value;
    bool command::*flag;
};
// Each entry sets exactly one of value and flag, and take treats any entry without a flag as
// value-taking. Because a shared option has one entry per command, store's repeat check and every
// lookup see only the entry of the command being parsed.
const option_spec OPTIONS[] = {
    {'o', "output", command_kind::create, &command::output, nullptr},
    {0, "stub", command_kind::create, &command::stub, nullptr},
    {0, "target", command_kind::create, &command::target, nullptr},
    {0, "no-setup", command_kind::create, nullptr, &command::no_setup},
    {0, "no-setup-check", command_kind::create, nullptr, &command::no_setup_check},
    {0, "no-integrity", command_kind::create, nullptr, &command::no_integrity},
    {'q', "quiet", command_kind::create, nullptr, &command::quiet},
    {0, "no-setup", command_kind::verify, nullptr, &command::no_setup},
    {0, "no-setup-check", command_kind::verify, nullptr, &command::no_setup_check},
    {0, "json", command_kind::list, nullptr, &command::json},
    {0, "json", command_kind::verify, nullptr, &command::json},
    {'C', "directory", command_kind::extract, &command::directory, nullptr},
    {'q', "quiet", command_kind::extract, nullptr, &command::quiet},
};

// Returns the first entry of `kind` whose long name equals `name` exactly, or null. Entries of
// other commands never match, so --json is unknown to create.
const option_spec* find_long_option(command_kind kind, const std::string& name) {
    for (const option_spec& option : OPTIONS)
        if (option.kind == kind && option.name != nullptr && name == option.name) return &option;
    return nullptr;
}

// Same lookup by letter. Entries with letter 0 are passed over, so no character can match an
// option that has no short form.
const option_spec* find_short_option(command_kind kind, char letter) {
    for (const option_spec& option : OPTIONS)
        if (option.kind == kind && option.letter != 0 && letter == option.letter) return &option;
    return nullptr;
}

// For an option given before the command, such as "-o" or "--json=x": the
// commands that take it, as "create" or "list and verify"; empty when none.
std::string commands_taking(const std::string& argument) {
    const bool long_form = argument.compare(0, 2, "--") == 0;
    // Without '=', find returns npos and npos - 2 is still huge, so substr keeps the whole rest:
    // "--json" and "--json=x" both give "json".
    const std::string name = long_form ? argument.substr(2, argument.find('=') - 2) : "";
    std::vector<command_kind> takers;
    for (const option_spec& option : OPTIONS) {
        // A short form is judged only by its first letter, so "-qC" counts as -q, which create and
        // extract take.
        const bool same = long_form ? option.name != nullptr && name == option.name
                                    : option.letter != 0 && argument[1] == option.letter;
        if (same) takers.push_back(option.kind);
    }
    std::string text;
    // Joins the takers as "a", "a and b" or "a, b and c"; for "--no-setup" this gives "create and
    // verify".
    for (size_t i = 0; i < takers.size(); ++i)
        text += std::string(i == 0 ? "" : i + 1 == takers.size() ? " and " : ", ") +
                command_name(takers[i]);
    return text;
}

// The complaint about `argument`, an option given where the command belongs.
std::string option_before_command(const std::string& argument) {
    const size_t equals = argument.find('=');
    // Long forms are cut before '=', short forms to their first letter: "--json=x" is shown as
    // "--json", "-qC" as "-q".
    const std::string shown =
        argument.compare(0, 2, "--") == 0 ? argument.substr(0, equals) : argument.substr(0, 2);
    const std::string takers = commands_taking(argument);
    if (takers.empty()) return shown + ": unknown option, given before any command";
    // The example uses only the first taker: for "--json" the message ends "(sfxpack list --json
    // ...)".
    const std::string first = takers.substr(0, takers.find_first_of(" ,"));
    return shown + ": an option of " + takers + ", given before the command: put it after " +
           "the command (sfxpack " + first + " " + shown + " ...)";
}

// Whether `argument`, given as an option of `kind`, takes the next word as
// its value: a long option without '=' that needs one, or a bundle of short
// options that ends with one that does.
bool takes_next_word(command_kind kind, const std::string& argument) {
    // Mirrors take, so the help scan in parse_command_line skips the same value words that take
    // would consume.
    if (argument.compare(0, 2, "--") == 0) {
        if (argument.find('=') != std::string::npos) return false;
        const option_spec* option = find_long_option(kind, argument.substr(2));
        return option != nullptr && option->value != nullptr;
    }
    // Scans a bundle letter by letter. For extract, "-qC" is true because C comes last and needs
    // the next word, "-Cdir" is false because its value is inline, and an unknown letter stops
    // with false.
    for (size_t at = 1; at < argument.size(); ++at) {
        const option_spec* option = find_short_option(kind, argument[at]);
        if (option == nullptr) return false;
        if (option->value != nullptr) return at + 1 == argument.size();
    }
    return false;
}

// Sets `kind` only on a match, so the caller's starting value survives when the word is no
// command; parse_command_line relies on this to keep help as the topic.
bool find_command(const std::string& name, command_kind& kind) {
    for (const command_name_entry& entry : COMMANDS)
        if (name == entry.name) {
            kind = entry.kind;
            return true;
        }
    return false;
}

// Fills a command's options from its arguments, one at a time.
class option_parser {
public:
    // name_ keeps a reference to command_name, which must outlive the parser; in
    // parse_command_line it refers to arguments[0].
    option_parser(const std::string& command_name, command& result)
        : name_(command_name), result_(result) {}

    // Takes `arguments[i]`, and the next one too when it is an option's
    // value (advancing `i`). False with the complaint in `error`.
    bool take(const std::vector<std::string>& arguments, size_t& i, std::string& error) {
        const std::string& argument = arguments[i];
        // The long form is "--NAME", "--NAME=VALUE" or "--NAME VALUE". The unknown-option message
        // shows the argument only up to '='.
        if (argument.compare(0, 2, "--") == 0) {
            const size_t equals = argument.find('=');
            const std::string name =
                argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            const option_spec* option = find_long_option(result_.kind, name);
            if (option == nullptr)
                return refuse("unknown option '" + argument.substr(0, equals) + "'", error);
            const std::string shown = "--" + name;
            // An explicit '=' with nothing after it, as in "--output=", reaches store, which
            // refuses it as needing a value.
            if (equals != std::string::npos) {
                if (option->flag != nullptr)
                    return refuse("option " + shown + " takes no value", error);
                return store(*option, shown, argument.substr(equals + 1), error);
            }
            if (option->flag != nullptr) return set_flag(*option);
            if (i + 1 == arguments.size())
                return refuse("option " + shown + " needs a value", error);
            // The next word is taken whatever it spells, even "--" or a word starting with '-', so
            // "-o --help" stores "--help" as the output.
            return store(*option, shown, arguments[++i], error);
        }
        // One or more short options; a value-taking one takes the rest of
        // the argument, or the next argument when nothing follows it.
        for (size_t at = 1; at < argument.size(); ++at) {
            const option_spec* option = find_short_option(result_.kind, argument[at]);
            const std::string shown = std::string("-") + argument[at];
            if (option == nullptr) return refuse("unknown option '" + shown + "'", error);
            // Flags in a bundle are set as they come, so "-qo" sets quiet and then takes the
            // output from the next word. A value-taking letter ends the bundle, so "-oq" stores
            // "q" as the output.
            if (option->flag != nullptr) {
                set_flag(*option);
                continue;
            }
            if (at + 1 < argument.size())
                return store(*option, shown, argument.substr(at + 1), error);
            if (i + 1 == arguments.size())
                return refuse("option " + shown + " needs a value", error);
            return store(*option, shown, arguments[++i], error);
        }
        // A bundle made only of flags, such as "-q", consumes no further word.
        return true;
    }

private:
    // Prefixes the command's word, as in "create: option -o needs a value".
    bool refuse(const std::string& problem, std::string& error) const {
        error = name_ + ": " + problem;
        return false;
    }

    // Setting a flag twice does no harm; flags are not recorded, so only values are checked for
    // repeats.
    bool set_flag(const option_spec& option) {
        result_.*(option.flag) = true;
        return true;
    }

    bool store(const option_spec& option, const std::string& shown, const std::string& value,
               std::string& error) {
        if (value.empty()) return refuse("option " + shown + " needs a value", error);
        // The second value would silently win: refuse rather than guess.
        for (const option_spec* earlier : given_values_)
            if (earlier == &option)
                return refuse("option " + shown + " given more than once", error);
        // The spec entry's identity is tracked, not its spelling, so "-o a --output b" is refused
        // because both forms reach the same entry.
        given_values_.push_back(&option);
        result_.*(option.value) = value;
        return true;
    }

    const std::string& name_;
    command& result_;
    // The value-taking options this parser has already stored, one pointer each.
    std::vector<const option_spec*> given_values_;
};

}  // namespace

bool parse_command_line(const std::vector<std::string>& arguments, command& result,
                        std::string& error) {
    // Resetting first means no field from an earlier use of `result` survives on any return path.
    result = command{};
    // "create --help" is about create; "--help" alone or after an unknown
    // word is the overview. A word that an option takes as its value is that
    // value, whatever it spells (-o --help names a file).
    command_kind named = command_kind::help;
    // When arguments[0] is no command, `named` stays help, so a later "--help" gives the overview.
    const bool command_named = !arguments.empty() && find_command(arguments[0], named);
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--") break;
        // "--help" or "-h" wins anywhere before "--", ahead of every other check. In "create -o
        // --help x", "-o" takes the next word, so i skips "--help" and no help is given; "create
        // -q --help" gives create's help.
        if (argument == "--help" || argument == "-h") {
            result.help_topic = named;
            return true;
        }
        // Value words are skipped only after a named command and only from the second word on.
        // Before a command nothing is skipped, so "-o --help" gives the overview.
        if (command_named && i > 0 && argument.size() >= 2 && argument[0] == '-' &&
            takes_next_word(named, argument))
            ++i;
    }
    if (arguments.empty()) {
        error = "command line: no command given";
        return false;
    }
    // --version counts only as the first word, and only after the help scan, so "--version --help"
    // prints the overview.
    if (arguments[0] == "--version") {
        result.kind = command_kind::version;
        return true;
    }
    const std::string& name = arguments[0];
    // A lone "-" is not treated as an option here; it falls through to the unknown-command error.
    if (name.size() > 1 && name[0] == '-') {
        error = option_before_command(name);
        return false;
    }
    if (!find_command(name, result.kind)) {
        error = name + ": unknown command";
        return false;
    }

    std::vector<std::string> operands;
    option_parser options(name, result);
    bool options_ended = false;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Operands are words not starting with '-', a lone "-", and every word after "--". Options
        // and operands may be interleaved, as in "create a.txt -o out b.txt".
        if (options_ended || argument.size() < 2 || argument[0] != '-') {
            operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            options_ended = true;
            continue;
        }
        // take may advance i past the option's value word.
        if (!options.take(arguments, i, error)) return false;
    }

    // The checks run in order (output, "-", target, items), and only the first failure is
    // reported.
    if (result.kind == command_kind::create) {
        if (result.output.empty()) {
            error = "create: no output file given (-o OUT)";
            return false;
        }
        // A package is binary and written through a temporary beside OUT:
        // never to standard output, and "-" is not quietly a file name.
        if (result.output == "-") {
            error =
                "create: -o -: a package cannot go to standard output; name a file (./- for "
                "a file called -)";
            return false;
        }
        // An empty target is accepted and left empty; a target that was given must pass
        // is_known_target.
        if (!result.target.empty() && !is_known_target(result.target)) {
            error = "create: unknown target '" + result.target + "' (" + KNOWN_TARGETS + ")";
            return false;
        }
        if (operands.empty()) {
            error = "create: no ITEM given: name the files to pack, SETUP.EXE among them";
            return false;
        }
        // Items keep the order in which they were given.
        result.items = operands;
        return true;
    }
    // list, verify and extract each take exactly one package; zero operands and several get
    // different messages.
    if (operands.size() != 1) {
        error = name + (operands.empty() ? ": no package given" : ": more than one package given");
        return false;
    }
    result.package = operands[0];
    return true;
}

// Returns the word of the first COMMANDS entry of `kind`, or an empty string for help and version.
std::string command_name(command_kind kind) {
    for (const command_name_entry& entry : COMMANDS)
        if (entry.kind == kind) return entry.name;
    return "";
}

namespace {

// `lead`, then "sfxpack COMMAND " and the command's synopsis, its second
// line aligned under its first.
std::string synopsis_lines(const command_name_entry& entry, const std::string& lead) {
    // Example: lead "Usage: " plus "sfxpack create " is 22 characters, so create's second line is
    // indented by 22 spaces; with the overview's lead of two spaces it is indented by 17.
    const std::string first = lead + "sfxpack " + entry.name + " ";
    std::string lines = first + entry.synopsis + "\n";
    if (entry.synopsis_more != nullptr)
        lines += std::string(first.size(), ' ') + entry.synopsis_more + "\n";
    return lines;
}

// The synopsis of `kind` as its own help begins.
std::string usage_lines(command_kind kind) {
    // Gives an empty string for help and version, which have no entry; usage_text never passes
    // them.
    for (const command_name_entry& entry : COMMANDS)
        if (entry.kind == kind) return synopsis_lines(entry, "Usage: ");
    return "";
}

}  // namespace

// Each command's help is its synopsis followed by its own text. help and version leave the switch
// and get the overview.
std::string usage_text(command_kind topic) {
    switch (topic) {
        case command_kind::create:
            return usage_lines(topic) +
                   "\n"
                   "Writes the package OUT: a stub image, then the table and the files, in the\n"
                   "order given. ITEM is FILE, stored under its base name, or NAME=FILE (split\n"
                   "at the first '='). Names have 1 to 12 ASCII characters and must be safe\n"
                   "file names on Windows; at most 12 entries, no two names that differ only\n"
                   "in letter case, one of them SETUP.EXE (the program the package starts).\n"
                   "The package must stay under 2 GiB. OUT appears only when complete; on any\n"
                   "error an existing OUT is left as it was. An existing OUT is replaced only\n"
                   "when it is a regular file of your own that you may write. Prints one line:\n"
                   "the package, its entries and size, the target, the stub and the record.\n"
                   "\n"
                   "  -o, --output OUT  the package file to write\n"
                   "  --target TARGET   whose stub to use: windows-i686 (the default, a 32-bit\n"
                   "                    Windows program), windows-x86_64 or native (this\n"
                   "                    system's), as built or installed with sfxpack; with\n"
                   "                    --stub, what that stub must be\n"
                   "  --stub STUB       use the stub image STUB instead (a branded build)\n"
                   "  --no-setup        accept a package without SETUP.EXE\n"
                   "  --no-setup-check  pack a SETUP.EXE that the stub cannot start (not a PE\n"
                   "                    program for i386 or x86-64 for a Windows stub; a PE\n"
                   "                    program or another machine's for a native one), and\n"
                   "                    do not warn of an x86-64 one in a windows-i686 package\n"
                   "  --no-integrity    leave out the integrity record (the package's length\n"
                   "                    and the checksum of every file, checked before\n"
                   "                    anything is installed): the plain layout\n"
                   "  -q, --quiet       print nothing on success\n";
        case command_kind::list:
            return usage_lines(topic) +
                   "\n"
                   "Shows where the marker, the table and the bodies are, whether the package\n"
                   "carries an integrity record, and every record's number, name, offset, size\n"
                   "and checksum.\n"
                   "\n"
                   "  --json  one JSON document instead (format 2, see sfxpack(1))\n";
        case command_kind::verify:
            return usage_lines(topic) +
                   "\n"
                   "Checks every rule the stub enforces and the rules create keeps, the\n"
                   "package's length and every checksum, and reports each breach and every\n"
                   "damaged body.\n"
                   "\n"
                   "  --no-setup        accept a package without SETUP.EXE\n"
                   "  --no-setup-check  accept a SETUP.EXE that the stub cannot start\n"
                   "  --json            the verdict as one JSON document (format 2)\n";
        case command_kind::extract:
            return usage_lines(topic) +
                   "\n"
                   "Writes every entry into DIR (created if missing; default: the current\n"
                   "directory) as the package would, with the same checks, naming each file\n"
                   "it writes, and starts nothing.\n"
                   "\n"
                   "  -C, --directory DIR  where to write the files\n"
                   "  -q, --quiet          name no file\n";
        case command_kind::help:
        case command_kind::version:
            break;
    }
    // Lists every COMMANDS entry's synopsis in table order, each indented by two spaces, then the
    // forms that are not commands.
    std::string overview = "Usage:\n";
    for (const command_name_entry& entry : COMMANDS)
        overview += synopsis_lines(entry, "  ");
    return overview +
           "  sfxpack --help | --version\n"
           "  sfxpack COMMAND --help\n"
           "\n"
           "create   Writes a self-extracting package: a stub, then the files given.\n"
           "list     Shows the package's layout, its table and checksums.\n"
           "verify   Checks every rule, the length and every checksum.\n"
           "extract  Writes the package's files into a directory, starting nothing.\n"
           "\n"
           "Options take the usual forms: -oOUT or -o OUT, --target=native or --target\n"
           "native, short flags bundled (-qC DIR), and -- ends the options.\n"
           "\n"
           "Exit status: 0 success, 1 a bad package, a refused input or an I/O failure,\n"
           "2 a wrong command line. Every error is one line on standard error:\n"
           "sfxpack: WHAT: problem: reason.\n";
}

}  // namespace sfx::pack
