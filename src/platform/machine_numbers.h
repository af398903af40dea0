// Machine numbers as the two program formats store them in their headers:
// what the platform layer says its own programs are, and what sfxpack reads
// from a stub's or SETUP.EXE's header to tell whether the two suit.
#pragma once

#include <cstdint>

namespace sfx {

constexpr uint16_t PE_MACHINE_I386 = 0x014C;
constexpr uint16_t PE_MACHINE_AMD64 = 0x8664;
constexpr uint16_t ELF_MACHINE_386 = 3;
constexpr uint16_t ELF_MACHINE_X86_64 = 62;
constexpr uint16_t ELF_MACHINE_AARCH64 = 183;

}  // namespace sfx
