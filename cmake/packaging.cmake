# What `cmake --install` puts where (and so what the release archives hold),
# and the Debian package.
#
# Linux (the .tar.gz and the .deb):        Windows (the ZIP, flat as is usual there):
#   bin/sfxpack                              sfxpack.exe
#   share/sfx/stubs/TARGET/sfxstub.exe       stubs/TARGET/sfxstub.exe
#   lib/sfx/stubs/native/sfxstub
#   share/man/man1/sfxpack.1.gz              README.txt, LICENSE.txt (CR LF)
#                                            example/SETUP.EXE, SETUP.LST, setup.c
#   share/doc/sfx/README.md, LICENSE,
#     copyright, changelog.gz (debian_files.cmake)
#
# sfxpack finds the stubs relative to itself, so the tree works wherever it is
# unpacked. A build installs its own stub; SFX_EXTRA_STUBS adds stubs built
# elsewhere (the release script passes the two Windows builds), each as
# TARGET=FILE. Both are configure-time inputs, as is SFX_BUILT_STUBS_DIR.
include(GNUInstallDirs)

# The version, for the release script, which names the release files by it:
# what project() says, as CMake read it, never parsed out of CMakeLists.txt.
file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/sfx-version.txt" CONTENT "${PROJECT_VERSION}\n")

set(SFX_EXTRA_STUBS "" CACHE STRING "Stubs built elsewhere to install too, as TARGET=FILE;...")
# Whoever publishes the .deb: its Maintainer field and the changelog's
# signature. The default is a placeholder in a reserved domain, so that a
# release made without it names nobody by mistake.
set(SFX_DEB_MAINTAINER "sfx maintainers <maintainers@sfx.invalid>" CACHE STRING
  "The Debian package's maintainer, as \"Name <address>\"")

if(WIN32)
  set(sfx_own_target windows-${CMAKE_SYSTEM_PROCESSOR})
  set(sfx_bin_dir .)
  set(sfx_stub_dir stubs)
else()
  set(sfx_own_target native)
  set(sfx_bin_dir ${CMAKE_INSTALL_BINDIR})
  set(sfx_stub_dir ${CMAKE_INSTALL_DATADIR}/sfx/stubs)
  # The native stub is a program of this architecture, which Debian keeps
  # out of share/ (the Windows stubs are data on every architecture).
  set(sfx_native_stub_dir lib/sfx/stubs)
endif()

# Installs the stub FILE for TARGET at install time, through
# cmake/install_stub.cmake, which refuses to take a missing or branded stub
# as a target's default without a word. EXPLICIT: the user named the file.
function(sfx_install_stub target file explicit)
  set(destination ${sfx_stub_dir})
  if(target STREQUAL "native")
    set(destination ${sfx_native_stub_dir})
  endif()
  install(CODE "
    set(SFX_STUB_TARGET \"${target}\")
    set(SFX_STUB_FILE \"${file}\")
    set(SFX_STUB_DESTINATION \"${destination}/${target}\")
    set(SFX_STUB_EXPLICIT ${explicit})
    include(\"${PROJECT_SOURCE_DIR}/cmake/install_stub.cmake\")")
endfunction()

# Without SFX_EXTRA_STUBS a native build installs the Windows stubs that the
# mingw presets built in SFX_BUILT_STUBS_DIR (the presets' build/ folder),
# so that the README's build-then-install gives a sfxpack with its default
# target; a missing one is named, with the commands that add it, and leaves
# no empty folder.
if(NOT WIN32 AND NOT SFX_EXTRA_STUBS AND SFX_BUILT_STUBS_DIR)
  foreach(arch i686 x86_64)
    sfx_install_stub(windows-${arch} ${SFX_BUILT_STUBS_DIR}/mingw-${arch}/bin/sfxstub.exe OFF)
  endforeach()
endif()

install(TARGETS sfxpack RUNTIME DESTINATION ${sfx_bin_dir})
# A branded build's own stub is installed as asked, with a notice.
if(SFX_STUB_RESOURCES)
  sfx_install_stub(${sfx_own_target} $<TARGET_FILE:sfxstub> ON)
else()
  sfx_install_stub(${sfx_own_target} $<TARGET_FILE:sfxstub> OFF)
endif()
foreach(stub IN LISTS SFX_EXTRA_STUBS)
  string(REPLACE "=" ";" stub_parts "${stub}")
  list(GET stub_parts 0 stub_target)
  list(GET stub_parts 1 stub_file)
  sfx_install_stub(${stub_target} ${stub_file} ON)
endforeach()

if(WIN32)
  # Text files as Windows users open them: .txt, CR LF line ends. The
  # README is a Windows quick start that uses only what the ZIP holds.
  foreach(doc doc/README-windows.txt=README.txt LICENSE=LICENSE.txt)
    string(REPLACE "=" ";" doc_parts "${doc}")
    list(GET doc_parts 0 doc_source)
    list(GET doc_parts 1 doc_name)
    file(READ ${PROJECT_SOURCE_DIR}/${doc_source} doc_text)
    string(REPLACE "\n" "\r\n" doc_text "${doc_text}")
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${doc_name} "${doc_text}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
      ${PROJECT_SOURCE_DIR}/${doc_source})
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${doc_name} DESTINATION .)
  endforeach()
else()
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  include(${PROJECT_SOURCE_DIR}/cmake/debian_files.cmake)
endif()

# The manual page is written by hand (doc/sfxpack.1); a test keeps it in
# step with every --help. Installed compressed, as Debian wants, without a
# name or time in the gzip header. The Windows ZIP has no use for it.
if(NOT WIN32)
  # Made when configuring, which an edit of the page repeats.
  execute_process(COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/doc/sfxpack.1
    OUTPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/sfxpack.1.gz RESULT_VARIABLE gzip_status)
  if(NOT gzip_status EQUAL 0)
    message(FATAL_ERROR "sfx: gzip of the manual page failed")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/doc/sfxpack.1)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/sfxpack.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The Debian package, made by CPack (scripts/release.sh makes the .tar.gz and
# the ZIP itself, from `cmake --install` trees, with entries in name order).
# sfxpack in /usr/bin, the stubs in /usr/share/sfx/stubs; its dependencies
# are what dpkg-shlibdeps reads from the ELF files (the C and C++ runtimes),
# the Windows stubs being data. CPack gives every entry SOURCE_DATE_EPOCH's
# time and root as owner, in name order.
if(NOT WIN32)
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME sfx)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_VENDOR "the sfx authors")
  set(CPACK_PACKAGE_CONTACT "${SFX_DEB_MAINTAINER}")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "make and inspect self-extracting installer packages")
  set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "sfxpack writes self-extracting packages for Windows (32- and 64-bit) and\n this system, and lists, verifies and extracts them; with its stubs.")
  include(CPack)
endif()
