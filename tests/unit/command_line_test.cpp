// sfxpack's command line, parsed in-process: which command and options each
// argument list gives, and the one-line complaint for each mistake.
#include "tools/command_line.h"
#include "tools/json_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/named_case.h"

namespace {

using sfx::pack::command;
using sfx::pack::command_kind;

// One row of the accepted table: `what` labels the row when a parameter fails, and `expected` is a
// whole command whose fields are compared one by one with what the parser gives.
struct accepted_case {
    const char* what;
    std::vector<std::string> arguments;  // after the program name
    command expected;
};

// One row of the refused table; `error` is compared with EXPECT_EQ, so any change to a complaint's
// wording, spacing or quoting must be made in the matching row too.
struct refused_case {
    const char* what;
    std::vector<std::string> arguments;  // after the program name
    const char* error;                   // the whole complaint
};

using sfx::test::operator<<;

// A command of `kind` with the fields `set` fills in.
template <typename Fill>
command made(command_kind kind, Fill set) {
    // Every field except `kind` keeps the value a default-constructed command has, so a row states
    // only the fields its arguments should change.
    command result;
    // `kind` is set before `set` runs, so a fill could override it; none of the rows below does,
    // and their fills only set other fields.
    result.kind = kind;
    set(result);
    return result;
}

// A command that differs from a fresh one only in its kind, as the help and version rows expect:
// no output, no items and every flag false.
command made(command_kind kind) {
    return made(kind, [](command&) {});
}

// A command whose fields all differ from a fresh one's: what an earlier parse
// may leave in the caller's variable, none of which may survive.
command stale() {
    // The kind is extract and the help topic is list, so that a row expecting help, create or list
    // cannot pass by what was left over.
    return made(command_kind::extract, [](command& c) {
        // Every string is non-empty and every flag true, so a parser that sets only the fields it
        // sees fails each row that expects an empty string or a false flag.
        c.output = c.stub = c.directory = c.package = "stale";
        c.items = {"stale"};
        c.target = "stale";
        c.no_setup = c.json = c.quiet = c.no_setup_check = c.no_integrity = true;
        c.help_topic = command_kind::list;
    });
}

// Parameterized over the accepted table below; each row runs as its own test.
class CommandLineAccepts : public testing::TestWithParam<accepted_case> {};

// The comparisons below cover the same fields that stale() fills in; a field added to command
// needs a line in both places, or a parser that leaves it stale goes unnoticed.
TEST_P(CommandLineAccepts, GivesTheCommandAndEveryOption) {
    const accepted_case& c = GetParam();
    // Parsing starts from stale() rather than a fresh command, so each row also checks that
    // parse_command_line resets every field it does not set.
    command parsed = stale();
    std::string error;
    // ASSERT rather than EXPECT, so that a refusal stops the row with its complaint printed
    // instead of piling up field mismatches.
    ASSERT_TRUE(sfx::pack::parse_command_line(c.arguments, parsed, error)) << error;
    const command& want = c.expected;
    EXPECT_EQ(parsed.kind, want.kind);
    EXPECT_EQ(parsed.output, want.output);
    EXPECT_EQ(parsed.stub, want.stub);
    EXPECT_EQ(parsed.items, want.items);
    EXPECT_EQ(parsed.no_setup, want.no_setup);
    EXPECT_EQ(parsed.json, want.json);
    EXPECT_EQ(parsed.directory, want.directory);
    EXPECT_EQ(parsed.package, want.package);
    EXPECT_EQ(parsed.target, want.target);
    EXPECT_EQ(parsed.quiet, want.quiet);
    EXPECT_EQ(parsed.no_setup_check, want.no_setup_check);
    EXPECT_EQ(parsed.no_integrity, want.no_integrity);
    EXPECT_EQ(parsed.help_topic, want.help_topic);
}

// Each row's arguments are what follows the program name; `made` builds the command the parser
// should leave.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandLineAccepts,
    testing::Values(
        accepted_case{"help", {"--help"}, made(command_kind::help)},
        accepted_case{"short help", {"-h"}, made(command_kind::help)},
        accepted_case{
            "help among a command's arguments is that command's",
            {"create", "-o", "out.exe", "--help"},
            made(command_kind::help, [](command& c) { c.help_topic = command_kind::create; })},
        accepted_case{
            "help after an unknown command", {"pack", "--help"}, made(command_kind::help)},
        accepted_case{"version", {"--version"}, made(command_kind::version)},
        accepted_case{
            "create with every option",
            {"create", "--no-setup", "a.txt", "-o", "out.exe", "--stub", "stub.exe", "NAME=b.txt"},
            made(command_kind::create,
                 [](command& c) {
                     // Options and items may interleave: "--no-setup" comes before the first item
                     // and "-o out.exe" between the items.
                     c.output = "out.exe";
                     c.stub = "stub.exe";
                     c.no_setup = true;
                     // Items keep their order, and "NAME=b.txt" is an item like any other, since
                     // it does not start with a dash.
                     c.items = {"a.txt", "NAME=b.txt"};
                 })},
        accepted_case{"create with a target",
                      {"create", "-o", "out.exe", "--target", "native", "a"},
                      made(command_kind::create,
                           [](command& c) {
                               c.output = "out.exe";
                               // "native" is one of the three target names listed in the refusal
                               // for an unknown target.
                               c.target = "native";
                               c.items = {"a"};
                           })},
        accepted_case{"extract quietly",
                      {"extract", "-q", "p.exe"},
                      made(command_kind::extract,
                           [](command& c) {
                               // extract takes exactly one operand, the package; "-q" only sets
                               // the quiet flag.
                               c.quiet = true;
                               c.package = "p.exe";
                           })},
        // After "--" nothing is an option, --help included.
        accepted_case{"items that look like options after --",
                      {"create", "-o", "out.exe", "--", "-o", "--help"},
                      made(command_kind::create,
                           [](command& c) {
                               // "-o" appears twice, yet this is no "given more than once" error:
                               // the second comes after "--" and is an item.
                               c.output = "out.exe";
                               // "--help" after "--" is an item too, so the kind stays create
                               // rather than help.
                               c.items = {"-o", "--help"};
                           })},
        accepted_case{"a lone dash is an operand",
                      {"extract", "-"},
                      made(command_kind::extract, [](command& c) { c.package = "-"; })},
        accepted_case{"list as JSON",
                      {"list", "--json", "p.exe"},
                      made(command_kind::list,
                           [](command& c) {
                               // The --json flag is accepted by list; the refused rows show create
                               // and extract do not take it.
                               c.json = true;
                               c.package = "p.exe";
                           })},
        accepted_case{"verify without SETUP.EXE",
                      {"verify", "p.exe", "--no-setup"},
                      made(command_kind::verify,
                           [](command& c) {
                               // Options may follow the operand: "--no-setup" after "p.exe" is
                               // still read as the flag.
                               c.no_setup = true;
                               c.package = "p.exe";
                           })},
        accepted_case{"values joined to their options",
                      {"create", "-oout.exe", "--target=windows-x86_64", "--stub=s.exe", "a"},
                      made(command_kind::create,
                           [](command& c) {
                               // The short option takes the rest of its word as the value
                               // ("-oout.exe" gives "out.exe"); the long options take what follows
                               // "=".
                               c.output = "out.exe";
                               c.target = "windows-x86_64";
                               c.stub = "s.exe";
                               c.items = {"a"};
                           })},
        accepted_case{"long forms of the short options",
                      {"extract", "--quiet", "--directory", "dir", "p.exe"},
                      made(command_kind::extract,
                           [](command& c) {
                               // "--quiet" and "--directory" fill the same fields as "-q" and
                               // "-C".
                               c.quiet = true;
                               c.directory = "dir";
                               c.package = "p.exe";
                           })},
        accepted_case{"bundled flags with a value last",
                      {"extract", "-qC", "dir", "p.exe"},
                      made(command_kind::extract,
                           [](command& c) {
                               // In "-qC", q is a flag and C, the last letter, takes the next word
                               // "dir" as its value.
                               c.quiet = true;
                               c.directory = "dir";
                               c.package = "p.exe";
                           })},
        accepted_case{"a bundle whose value is joined",
                      {"create", "-qoout.exe", "a"},
                      made(command_kind::create,
                           [](command& c) {
                               // In "-qoout.exe", q is a flag and o takes the rest of the word,
                               // "out.exe", since a value letter ends the bundle.
                               c.quiet = true;
                               c.output = "out.exe";
                               c.items = {"a"};
                           })},
        accepted_case{"a joined value that looks like an option",
                      {"create", "--output=--help.exe", "--no-setup-check", "a"},
                      made(command_kind::create,
                           [](command& c) {
                               // A joined value is never checked for help: "--output=--help.exe"
                               // names a file.
                               c.output = "--help.exe";
                               c.no_setup_check = true;
                               c.items = {"a"};
                           })},
        accepted_case{"a value after = may hold =",
                      {"create", "-o", "o", "--stub=a=b", "--", "--quiet"},
                      made(command_kind::create,
                           [](command& c) {
                               c.output = "o";
                               // The word splits at its first "=" only, so "--stub=a=b" gives the
                               // value "a=b".
                               c.stub = "a=b";
                               c.items = {"--quiet"};
                           })},
        accepted_case{"a target and a stub together",
                      {"create", "-o", "o", "--target", "native", "--stub", "s", "a"},
                      made(command_kind::create,
                           [](command& c) {
                               // The order of --target and --stub does not matter; each fills its
                               // own field.
                               c.output = "o";
                               c.target = "native";
                               c.stub = "s";
                               c.items = {"a"};
                           })},
        accepted_case{"extract into a directory",
                      {"extract", "-C", "dir", "p.exe"},
                      made(command_kind::extract, [](command& c) {
                          // "-C" is the short form of --directory and needs the following word.
                          c.directory = "dir";
                          c.package = "p.exe";
                      })},
        // The word after an option that needs a value is that value, even
        // when it spells a request for help.
        accepted_case{"an output named --help",
                      {"create", "-o", "--help", "SETUP.EXE"},
                      made(command_kind::create, [](command& c) {
                          // The word right after "-o" is taken as its value before any test for
                          // help, so "--help" here becomes the output file.
                          c.output = "--help";
                          c.items = {"SETUP.EXE"};
                      })},
        accepted_case{"a directory named -h after a bundle",
                      {"extract", "-qC", "-h", "p.exe"},
                      made(command_kind::extract, [](command& c) {
                          c.quiet = true;
                          // "-h" is consumed as C's value at the end of the bundle "-qC", so it
                          // asks for no help.
                          c.directory = "-h";
                          c.package = "p.exe";
                      })},
        accepted_case{"a stub named -h in the long form",
                      {"create", "--stub", "-h", "-o", "o", "a"},
                      made(command_kind::create, [](command& c) {
                          // The same holds for a long option given its value as the next word.
                          c.stub = "-h";
                          c.output = "o";
                          c.items = {"a"};
                      })},
        accepted_case{"help after an option's value",
                      {"extract", "-C", "dir", "-h"},
                      made(command_kind::help,
                           [](command& c) { c.help_topic = command_kind::extract; })}));

// Parameterized over the refused table below, one test per mistake.
class CommandLineRefuses : public testing::TestWithParam<refused_case> {};

// Only the return value and the complaint are checked; what the parser leaves in `parsed` after
// refusing is not.
TEST_P(CommandLineRefuses, WithOneComplaint) {
    // A fresh command here, unlike the accepted rows, because the fields are not examined.
    command parsed;
    std::string error;
    // EXPECT rather than ASSERT, so that a wrongly accepted line still shows the complaint it got
    // compared with the wanted one.
    EXPECT_FALSE(sfx::pack::parse_command_line(GetParam().arguments, parsed, error));
    EXPECT_EQ(error, GetParam().error);
}

// The complaints start with the command's name as typed ("List", "pack"), or with the option when
// it precedes any command.
INSTANTIATE_TEST_SUITE_P(
    Mistakes, CommandLineRefuses,
    testing::Values(
        refused_case{"nothing", {}, "command line: no command given"},
        refused_case{"an unknown command", {"pack", "x"}, "pack: unknown command"},
        refused_case{"a command in other case", {"List", "p.exe"}, "List: unknown command"},
        refused_case{
            "version after a command", {"list", "--version"}, "list: unknown option '--version'"},
        refused_case{"a package to standard output",
                     {"create", "-o", "-", "a.txt"},
                     "create: -o -: a package cannot go to standard output; name a file (./- "
                     "for a file called -)"},
        refused_case{"create without an output",
                     {"create", "a.txt"},
                     "create: no output file given (-o OUT)"},
        refused_case{"an option without its value",
                     {"extract", "p.exe", "-C"},
                     "extract: option -C needs a value"},
        refused_case{"an option with an empty value",
                     {"create", "-o", "", "a.txt"},
                     "create: option -o needs a value"},
        refused_case{
            "another command's option", {"list", "-C", "x", "p.exe"}, "list: unknown option '-C'"},
        refused_case{"create's flag on list",
                     {"list", "--no-setup", "p.exe"},
                     "list: unknown option '--no-setup'"},
        refused_case{"no package", {"verify"}, "verify: no package given"},
        refused_case{"create without items",
                     {"create", "-o", "out.exe"},
                     "create: no ITEM given: name the files to pack, SETUP.EXE among them"},
        refused_case{"an output given twice",
                     {"create", "-o", "a", "-o", "b", "x"},
                     "create: option -o given more than once"},
        refused_case{"an unknown target",
                     {"create", "-o", "a", "--target", "dos", "x"},
                     "create: unknown target 'dos' (windows-i686, windows-x86_64 or native)"},
        refused_case{"a target in other case",
                     {"create", "-o", "a", "--target=Native", "x"},
                     "create: unknown target 'Native' (windows-i686, windows-x86_64 or native)"},
        refused_case{"a flag given a value",
                     {"create", "-o", "a", "--quiet=yes", "x"},
                     "create: option --quiet takes no value"},
        refused_case{"an empty joined value",
                     {"create", "--output=", "x"},
                     "create: option --output needs a value"},
        refused_case{"a long option without its value",
                     {"create", "x", "--stub"},
                     "create: option --stub needs a value"},
        refused_case{"an unknown long option with a value",
                     {"list", "--colour=always", "p.exe"},
                     "list: unknown option '--colour'"},
        refused_case{"an unknown letter in a bundle",
                     {"extract", "-qx", "p.exe"},
                     "extract: unknown option '-x'"},
        refused_case{"a bundled value given twice",
                     {"extract", "-Ca", "-qCb", "p.exe"},
                     "extract: option -C given more than once"},
        refused_case{"the short and the long form of one option",
                     {"create", "-oa", "--output=b", "x"},
                     "create: option --output given more than once"},
        refused_case{
            "two packages", {"verify", "a.exe", "b.exe"}, "verify: more than one package given"},
        // An option before the command: which command takes it, and where.
        refused_case{"create's option before the command",
                     {"-o", "out.exe", "create", "a"},
                     "-o: an option of create, given before the command: put it after the "
                     "command (sfxpack create -o ...)"},
        refused_case{"an option two commands take",
                     {"--json", "verify", "p.exe"},
                     "--json: an option of list and verify, given before the command: put it "
                     "after the command (sfxpack list --json ...)"},
        refused_case{"a long option with its value, before the command",
                     {"--directory=out", "extract", "p.exe"},
                     "--directory: an option of extract, given before the command: put it "
                     "after the command (sfxpack extract --directory ...)"},
        refused_case{"a bundle before the command",
                     {"-qC", "dir", "extract", "p.exe"},
                     "-q: an option of create and extract, given before the command: put it "
                     "after the command (sfxpack create -q ...)"},
        refused_case{"an option no command takes, before the command",
                     {"--colour", "list", "p.exe"},
                     "--colour: unknown option, given before any command"}));

// The help of the JSON commands names the format their documents carry.
TEST(CommandLineHelp, NamesTheCurrentJsonFormat) {
    // The number comes from JSON_FORMAT itself, so raising the format changes what the help must
    // name without editing this test.
    const std::string format = "(format " + std::to_string(sfx::pack::JSON_FORMAT);
    // Only list and verify are checked, the two commands the refused rows show taking --json.
    for (command_kind topic : {command_kind::list, command_kind::verify})
        EXPECT_NE(std::string(sfx::pack::usage_text(topic)).find(format), std::string::npos)
            << sfx::pack::usage_text(topic);
}

// A synopsis of two lines keeps its second under its first option, in the
// command's own help and in the overview alike.
TEST(CommandLineHelp, AlignsTheSecondLineOfASynopsis) {
    // rfind with a start of 0 can only find the text at position 0, so this asserts that create's
    // help begins with exactly these two lines and a blank line; the 22 spaces of the second line
    // are the length of "Usage: sfxpack create ".
    EXPECT_EQ(
        sfx::pack::usage_text(command_kind::create)
            .rfind("Usage: sfxpack create -o OUT [--target TARGET] [--stub STUB] [--no-setup]\n"
                   "                      [--no-setup-check] [--no-integrity] [-q] ITEM...\n\n",
                   0),
        0u);
    // With no topic, usage_text gives the overview; there the indent is 17 spaces, the length of "
    // sfxpack create ", and list's synopsis must follow on the very next line.
    EXPECT_NE(sfx::pack::usage_text().find(
                  "\n  sfxpack create -o OUT [--target TARGET] [--stub STUB] [--no-setup]\n"
                  "                 [--no-setup-check] [--no-integrity] [-q] ITEM...\n"
                  "  sfxpack list [--json] PKG\n"),
              std::string::npos)
        << sfx::pack::usage_text();
}

}  // namespace
