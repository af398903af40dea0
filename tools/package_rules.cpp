// The rules a sound package keeps beyond the stub's table check.
#include "tools/package_rules.h"

#include "src/entry_name.h"
#include "src/layout.h"

namespace sfx::pack {
namespace {

// Lengths are compared first so the loop never indexes past the shorter name; each byte pair is
// then compared through ascii_upper.
bool same_ignoring_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    return true;
}

}  // namespace

// The cast to unsigned char catches bytes 0x80 to 0xFF whether char is signed or not, and 0 can
// mean none because such a byte is never 0.
unsigned char first_non_ascii(const std::string& name) {
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x80) return static_cast<unsigned char>(c);
    return 0;
}

// Looping over `second` on the outside yields the pair with the smallest `second`: for {a, B, A,
// b} it reports 0 and 2 before 1 and 3.
bool find_case_duplicate(const std::vector<std::string>& names, size_t& first, size_t& second) {
    // At most a dozen names: the quadratic scan is the clearest.
    for (second = 1; second < names.size(); ++second)
        for (first = 0; first < second; ++first)
            if (same_ignoring_case(names[first], names[second])) return true;
    return false;
}

// The comparison is exact and case-sensitive, unlike setup_case_variant below.
bool has_setup_program(const std::vector<std::string>& names) {
    for (const std::string& name : names)
        if (name == sfx::SETUP_PROGRAM_NAME) return true;
    return false;
}

int setup_case_variant(const std::vector<std::string>& names) {
    for (size_t i = 0; i < names.size(); ++i)
        if (same_ignoring_case(names[i], sfx::SETUP_PROGRAM_NAME)) return static_cast<int>(i);
    return -1;
}

// For {"setup.exe"} this returns " (setup.exe differs from it only in letter case)".
std::string setup_case_hint(const std::vector<std::string>& names) {
    const int variant = setup_case_variant(names);
    if (variant < 0) return "";
    return " (" + names[static_cast<size_t>(variant)] + " differs from it only in letter case)";
}

}  // namespace sfx::pack
