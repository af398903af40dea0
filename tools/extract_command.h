// sfxpack extract: a package's files written exactly as the stub writes them
// (package_reading.h tells how problems are reported).
#pragma once

#include <cstdio>

namespace sfx::pack {

// Writes every entry of the package at `path` into `directory` (the current
// directory when null, created when missing) exactly as the stub would,
// nothing when the table is refused, and starts nothing. Names each file
// written on `out`, unless it is null.
int extract_package(const char* path, const char* directory, FILE* out, FILE* errors);

}  // namespace sfx::pack
