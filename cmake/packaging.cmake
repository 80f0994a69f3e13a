# Installation layout and the Debian package.
#
#   bin/                         Inkwright, helper, rn64crc, inktool
#   share/applications/          inkwright.desktop
#   share/icons/hicolor/NxN/apps inkwright.png (the green book)
#   share/man/man1/              Inkwright.1, helper.1, rn64crc.1, inktool.1

if(NOT INKWRIGHT_TOOLS_ONLY)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/desktop/inkwright.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/man/Inkwright.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  foreach(size 16 32 48 64 128 256)
    set(icon ${PROJECT_SOURCE_DIR}/assets/desktop/inkwright-${size}.png)
    if(EXISTS ${icon})
      install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
              RENAME inkwright.png)
    endif()
  endforeach()
endif()
install(FILES ${PROJECT_SOURCE_DIR}/docs/man/helper.1 ${PROJECT_SOURCE_DIR}/docs/man/rn64crc.1
              ${PROJECT_SOURCE_DIR}/docs/man/inktool.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME "inkwright")
set(CPACK_PACKAGE_VENDOR "Inkwright developers")
set(CPACK_PACKAGE_CONTACT "Inkwright developers <dev@inkwright.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Editor for the text messages of an N64 game, with its ROM tool")
set(CPACK_PACKAGE_DESCRIPTION
    "Inkwright shows and edits the text message boxes of an N64 game the way the game draws them. helper extracts the message table and data from a ROM image and injects them back; rn64crc recomputes the ROM header checksums; inktool turns the messages into an editable text script or a gettext PO file for translators, and back.")
set(CPACK_GENERATOR "DEB")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "games")
# dpkg-shlibdeps derives the runtime libraries (SDL 1.2, SDL_image 1.2,
# libgettextpo, the C and C++ runtimes) from the installed binaries themselves.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
