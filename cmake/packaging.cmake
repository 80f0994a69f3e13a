# Installation layout and the Debian package.
#
#   bin/                         Inkwright, helper, rn64crc, inktool
#   share/applications/          inkwright.desktop
#   share/icons/hicolor/NxN/apps inkwright.png (the green book)
#   share/man/man1/              Inkwright.1.gz, helper.1.gz, rn64crc.1.gz, inktool.1.gz
#   share/doc/inkwright/         copyright, changelog.gz
#   share/inkwright/             Inkwright.ttf (inktool font's file, for translation platforms)
#
# Manual pages and the changelog are installed compressed with gzip -9n (no
# name, no time stamp, so the same sources give the same bytes), as Debian's
# policy asks of every package.
#
# `make package-smoke` runs lintian on the package and fails on any error.
# It reports no warning today either; a warning that has to stay gets its
# reason written here, beside the setting it is about.

find_program(GZIP_PROGRAM gzip REQUIRED)
set(inkwright_man_pages helper rn64crc inktool)
if(NOT INKWRIGHT_TOOLS_ONLY)
  list(APPEND inkwright_man_pages Inkwright)
endif()
set(compressed_docs)
foreach(page ${inkwright_man_pages})
  set(gz ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${GZIP_PROGRAM} -9n -c ${PROJECT_SOURCE_DIR}/docs/man/${page}.1 > ${gz}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/${page}.1 VERBATIM)
  list(APPEND compressed_docs ${gz})
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The package's documentation folder: Debian's machine-readable copyright
# file and a changelog whose version follows the project's.
set(package_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/inkwright)
configure_file(${PROJECT_SOURCE_DIR}/assets/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
set(changelog_gz ${CMAKE_BINARY_DIR}/debian/changelog.gz)
add_custom_command(OUTPUT ${changelog_gz}
  COMMAND ${GZIP_PROGRAM} -9n -c ${CMAKE_BINARY_DIR}/debian/changelog > ${changelog_gz}
  DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog VERBATIM)
list(APPEND compressed_docs ${changelog_gz})
add_custom_target(compressed_docs ALL DEPENDS ${compressed_docs})
install(FILES ${PROJECT_SOURCE_DIR}/assets/debian/copyright ${changelog_gz} DESTINATION ${package_doc_dir})

if(NOT INKWRIGHT_TOOLS_ONLY)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/desktop/inkwright.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  foreach(size 16 32 48 64 128 256)
    set(icon ${PROJECT_SOURCE_DIR}/assets/desktop/inkwright-${size}.png)
    if(EXISTS ${icon})
      install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
              RENAME inkwright.png)
    endif()
  endforeach()
endif()

set(CPACK_PACKAGE_NAME "inkwright")
set(CPACK_PACKAGE_VENDOR "Inkwright developers")
set(CPACK_PACKAGE_CONTACT "Inkwright developers <dev@inkwright.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Editor for the text messages of an N64 game, with its ROM tool")
# The extended description in lines that fit Debian's 80 columns; CPack puts
# the summary above it as the synopsis and indents every line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Inkwright shows and edits the text message boxes of an N64 game the way
the game draws them. helper extracts the message table and data from a ROM
image and injects them back; rn64crc recomputes the ROM header checksums;
inktool turns the messages into an editable text script or a gettext PO
file for translators, and back.")
set(CPACK_GENERATOR "DEB")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
# Debian ships programs stripped; the debug symbols stay in the build tree.
set(CPACK_STRIP_FILES ON)
# dpkg-shlibdeps derives the runtime libraries (SDL 1.2, SDL_image 1.2,
# libgettextpo, the C and C++ runtimes) from the installed binaries themselves.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
