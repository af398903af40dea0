// sfxpack verify: every rule the stub enforces, and the packer's own, checked
// with the stub's own steps (package_reading.h tells how problems are
// reported).
#pragma once

#include <cstdio>

namespace sfx::pack {

// Checks the package at `path` against every rule the stub enforces, each
// record on its own so that every breach is reported, and against the rules
// of package_rules.h (SETUP.EXE only when `require_setup`), every body
// against its integrity record, and, when `check_setup`, that the stub can
// start SETUP.EXE (judge_setup_program). Prints a summary to `out` when the
// package is sound (with `json`, a verdict either way), and returns EXIT_OK
// only then.
int verify_package(const char* path, bool require_setup, bool check_setup, bool json, FILE* out,
                   FILE* errors);

}  // namespace sfx::pack
