// Rules a sound package keeps beyond those the stub's table check enforces.
// The packer refuses to write a package that breaks them, and `verify`
// reports a package that does, so both judge by the same code.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sfx::pack {

// Looks for two names that differ at most in ASCII letter case: on Windows
// they are one file, and the later entry would silently replace the earlier.
// Returns true and sets `first` < `second` (indexes into `names`) for the
// first such pair.
bool find_case_duplicate(const std::vector<std::string>& names, size_t& first, size_t& second);

// The first byte of `name` outside ASCII, or 0 when there is none. The stub
// hands names to the system in its ANSI code page, so such a byte names
// different characters, or one file where the packer saw two, depending on
// the machine that runs the package.
unsigned char first_non_ascii(const std::string& name);

// True when one of `names` is exactly SETUP.EXE, the program the stub starts.
bool has_setup_program(const std::vector<std::string>& names);

// The index in `names` of the first name that differs from SETUP.EXE only
// in letter case, or -1 when none does.
int setup_case_variant(const std::vector<std::string>& names);

// For a package without SETUP.EXE: a hint naming the first of `names` that
// differs from SETUP.EXE only in letter case (the stub looks for SETUP.EXE
// exactly, also on Windows), as " (NAME differs only in letter case)";
// empty when none does.
std::string setup_case_hint(const std::vector<std::string>& names);

}  // namespace sfx::pack
