// The hand-written manual page against sfxpack itself: every option that
// any --help names is documented there, and groff renders the page without
// a single warning.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "tests/support/packer_runner.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_files.h"

namespace sfx::test {
namespace {

bool option_character(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-';
}

// Every option that `help` names: each word that starts with a hyphen and a
// letter ("-o", "--no-setup", "--target" of "--target=native").
std::set<std::string> options_in(const std::string& help) {
    std::set<std::string> options;
    for (size_t at = 0; (at = help.find('-', at)) != std::string::npos;) {
        if (at > 0 && option_character(help[at - 1])) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < help.size() && option_character(help[end]))
            ++end;
        const std::string word = help.substr(at, end - at);
        const size_t dashes = word.compare(0, 2, "--") == 0 ? 2 : 1;
        if (word.size() > dashes && std::isalpha(static_cast<unsigned char>(word[dashes])))
            options.insert(word);
        at = end;
    }
    return options;
}

// The page's text with roff's escapes for a hyphen, font changes and
// hyphenation points taken out, so that options read as typed.
std::string plain_text(const std::string& roff) {
    std::string text;
    for (size_t at = 0; at < roff.size(); ++at) {
        if (roff[at] == '\\' && at + 1 < roff.size()) {
            const char escape = roff[at + 1];
            if (escape == '-') {
                text += '-';
                ++at;
                continue;
            }
            if (escape == '%' || escape == '&') {
                ++at;
                continue;
            }
            if (escape == 'f' && at + 2 < roff.size()) {
                at += 2;
                continue;
            }
        }
        text += roff[at];
    }
    return text;
}

// True when `option` stands in `text` as a word of its own, not as part of
// a longer option.
bool mentions(const std::string& text, const std::string& option) {
    for (size_t at = 0; (at = text.find(option, at)) != std::string::npos; ++at) {
        const size_t end = at + option.size();
        if ((at == 0 || !option_character(text[at - 1])) &&
            (end == text.size() || !option_character(text[end])))
            return true;
    }
    return false;
}

TEST(ManualPage, DocumentsEveryOptionOfEveryHelp) {
    temp_directory scratch;
    std::set<std::string> options;
    for (const char* command : {"", "create", "list", "verify", "extract"}) {
        std::vector<std::string> arguments;
        if (*command != '\0') arguments.push_back(command);
        arguments.push_back("--help");
        const process_result help = run_packer(arguments, scratch.path());
        ASSERT_EQ(help.status, 0) << help.standard_error;
        const std::set<std::string> found = options_in(help.standard_output);
        options.insert(found.begin(), found.end());
    }
    for (const char* expected : {"-o", "--output", "--target", "-q", "--json", "-C", "--help"})
        EXPECT_EQ(options.count(expected), 1u) << expected << " is not read from --help";

    const std::string page = plain_text(read_file(SFX_MANUAL_PAGE));
    for (const std::string& option : options)
        EXPECT_TRUE(mentions(page, option)) << option << " is missing from the manual page";
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "OPTIONS",
                                "EXIT STATUS", "FILES", "EXAMPLES", "JSON", "SEE ALSO"})
        EXPECT_NE(page.find(std::string(".SH ") + section + "\n"), std::string::npos) << section;
}

TEST(ManualPage, RendersWithoutAWarning) {
    process_request groff;
    groff.what = "groff";
    groff.executable = "groff";
    groff.search_path = true;
    groff.arguments = {"groff", "-ww", "-z", "-man", SFX_MANUAL_PAGE};
    temp_directory scratch;
    groff.directory = scratch.path();
    const process_result rendered = run_process(groff);
    EXPECT_EQ(rendered.status, 0) << "is groff installed? (scripts/install-deps.sh)";
    EXPECT_EQ(rendered.standard_error, "");
}

}  // namespace
}  // namespace sfx::test
