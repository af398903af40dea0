# The files Debian's policy asks of a package in /usr/share/doc/sfx, made at
# configure time into the build folder (and installed in both Linux
# archives):
# - copyright, in the machine-readable format: the project's zlib licence
#   (from LICENSE) and the BSD licence of the xxHash header compiled into
#   sfxpack and the stubs (from that header), whose notice a binary must carry;
# - changelog.gz, one entry for this version, dated SOURCE_DATE_EPOCH (the
#   release's commit time), compressed without a name or time in the header.
set(sfx_doc_build ${CMAKE_CURRENT_BINARY_DIR}/debian-doc)
file(MAKE_DIRECTORY ${sfx_doc_build})

# `text` as a copyright file's licence body: every line indented by one
# blank, empty lines as " .". Strings, not lists: licence texts hold ';'.
function(sfx_licence_body text out)
  string(STRIP "${text}" text)
  string(REGEX REPLACE "\n[ ]*\n" "\n.\n" text "${text}")
  string(REGEX REPLACE "\n" "\n " text " ${text}")
  set(${out} "${text}\n" PARENT_SCOPE)
endfunction()

# LICENSE: its first line is the notice, then a blank line, then the licence.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence_text)
if(NOT licence_text MATCHES "^Copyright \\(c\\) ([^\n]*)\n\n(.*)$")
  message(FATAL_ERROR "sfx: LICENSE does not start with its copyright notice")
endif()
set(project_notice "${CMAKE_MATCH_1}")
sfx_licence_body("${CMAKE_MATCH_2}" zlib_body)

# The header's first comment: "Copyright (C) YEARS HOLDER", then the licence
# from "Redistribution" to the disclaimer's end, each line after " * ".
file(READ ${SFX_XXHASH_HEADER} header_text LIMIT 4096)
string(REGEX REPLACE "\n \\*[ ]?" "\n" header_text "${header_text}")
if(NOT header_text MATCHES "\nCopyright \\(C\\) ([^\n]*)\n.*\n(Redistribution .*DAMAGE\\.)\n")
  message(FATAL_ERROR "sfx: cannot read the licence of ${SFX_XXHASH_HEADER} for the copyright file")
endif()
set(xxhash_notice "${CMAKE_MATCH_1}")
sfx_licence_body("${CMAKE_MATCH_2}" bsd_body)

file(WRITE ${sfx_doc_build}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: sfx

Files: *
Copyright: ${project_notice}
License: Zlib

Files: xxhash.h
Copyright: ${xxhash_notice}
License: BSD-2-clause
Comment: Debian's libxxhash-dev header, compiled into sfxpack and the stubs.

License: Zlib
${zlib_body}
License: BSD-2-clause
${bsd_body}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/LICENSE ${SFX_XXHASH_HEADER})

# CMake's TIMESTAMP takes SOURCE_DATE_EPOCH from the environment when set.
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${sfx_doc_build}/changelog
"sfx (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}; README.md tells what it does.

 -- ${SFX_DEB_MAINTAINER}  ${changelog_date}
")
execute_process(COMMAND gzip -9nc ${sfx_doc_build}/changelog
  OUTPUT_FILE ${sfx_doc_build}/changelog.gz RESULT_VARIABLE gzip_status)
if(NOT gzip_status EQUAL 0)
  message(FATAL_ERROR "sfx: gzip of the changelog failed")
endif()

install(FILES ${sfx_doc_build}/copyright ${sfx_doc_build}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
