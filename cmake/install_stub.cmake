# Run by `cmake --install` (and CPack) for each stub: installs SFX_STUB_FILE
# as the stub of SFX_STUB_TARGET in SFX_STUB_DESTINATION, the stub sfxpack
# create takes for that target when no --stub is given. What would make a
# wrong default is never done without a word:
# - a missing stub is named, with the commands that add it, and no empty
#   folder is made for it (sfxpack then reports the target as missing);
# - a branded stub (one without the default version information) is left out
#   unless the user named it (SFX_EXTRA_STUBS, or the stub of a branded build
#   being installed), and then installed with a notice.
# SFX_STUB_EXPLICIT: the user named this file; a missing one is an error.

if(NOT EXISTS "${SFX_STUB_FILE}")
  if(SFX_STUB_EXPLICIT)
    message(FATAL_ERROR "sfx: the ${SFX_STUB_TARGET} stub ${SFX_STUB_FILE} does not exist")
  endif()
  string(REGEX REPLACE "^windows-" "mingw-" preset "${SFX_STUB_TARGET}")
  message(NOTICE "sfx: no ${SFX_STUB_TARGET} stub installed (${SFX_STUB_FILE} is not built): "
    "sfxpack create needs it for --target ${SFX_STUB_TARGET}. Add it with "
    "`cmake --preset ${preset} && cmake --build --preset ${preset}`, then install again.")
  return()
endif()

# The default stub's version information carries the key SfxDefaultStub, in
# UTF-16 as all version strings are (sfxpack create tells branded stubs by
# the same key); a branded resource script replaces the whole of it.
file(STRINGS "${SFX_STUB_FILE}" default_key ENCODING UTF-16LE
     REGEX "^SfxDefaultStub$" LIMIT_COUNT 1)
if(SFX_STUB_FILE MATCHES "\\.exe$" AND NOT default_key)
  if(NOT SFX_STUB_EXPLICIT)
    message(NOTICE "sfx: ${SFX_STUB_FILE} is a branded stub, not installed as the "
      "${SFX_STUB_TARGET} default. Rebuild that folder without SFX_STUB_RESOURCES "
      "(branded stubs belong in a build folder of their own) and install again.")
    return()
  endif()
  message(NOTICE "sfx: installing the branded stub ${SFX_STUB_FILE} as the ${SFX_STUB_TARGET} "
    "default: every sfxpack create of this installation without --stub will carry it.")
endif()

file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${SFX_STUB_DESTINATION}" TYPE PROGRAM
     FILES "${SFX_STUB_FILE}")
