// sfxpack list: the table of a package, read with the stub's own steps
// (package_reading.h tells how problems are reported).
#pragma once

#include <cstdio>

namespace sfx::pack {

// Prints the table of the package at `path` to `out`: its length and whether
// it is signed, the marker's and the table's position, where the bodies run,
// whether it carries an integrity record, and per record its number, name,
// offset, size and checksum; as one JSON document when `json` is set. A
// package whose table the stub would refuse is reported, not listed (with
// `json`, as a document holding the error).
int list_package(const char* path, bool json, FILE* out, FILE* errors);

}  // namespace sfx::pack
