# `make package` (cpack -G DEB): a Debian package of what `cmake --install` installs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quivera)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Quivera)
set(CPACK_PACKAGE_CONTACT "Quivera <quivera@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small, fast media player for video and music files")
# Debian's tools show the description in 80 columns: lines of at most 79 characters.
set(CPACK_PACKAGE_DESCRIPTION
    "Quivera plays the video and music files on your computer one after the\n\
other: a playlist, a video area and a control bar, nothing more. It answers\n\
the desktop's media controls and media keys, and keeps the screen awake while\n\
a video plays.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://github.com/quivera/quivera")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries the program links (Qt, libVLC, QCoro, X11) are found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What it loads at run time and no linker sees: libVLC's decoders and audio outputs, its
# X11/GL video outputs (without them no picture), its plugin cache (a start 25 times faster),
# a font for Qt, Qt's Spanish texts, and Qt's SQLite driver (a plugin) behind the player's
# memory.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "vlc-plugin-base, vlc-plugin-video-output, libvlc-bin, fonts-dejavu-core, qt6-translations-l10n, libqt6sql6-sqlite")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")

# What every Debian package carries in /usr/share/doc/quivera: the copyright in the
# machine-readable format and the changelog, compressed as Debian wants (gzip -9n: the
# same bytes at every build). Installed by `cmake --install` as well.
include(GNUInstallDirs)
set(QUIVERA_DOC_DIR ${CMAKE_BINARY_DIR}/share/doc/quivera)
add_custom_command(OUTPUT ${QUIVERA_DOC_DIR}/copyright ${QUIVERA_DOC_DIR}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QUIVERA_DOC_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/cmake/debian/copyright
          ${PROJECT_SOURCE_DIR}/cmake/debian/changelog ${QUIVERA_DOC_DIR}
  COMMAND gzip -9nf ${QUIVERA_DOC_DIR}/changelog
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${PROJECT_SOURCE_DIR}/cmake/debian/changelog
  COMMENT "Copying the copyright and the changelog to ${QUIVERA_DOC_DIR}")
add_custom_target(quivera_package_docs ALL
  DEPENDS ${QUIVERA_DOC_DIR}/copyright ${QUIVERA_DOC_DIR}/changelog.gz)
install(FILES ${QUIVERA_DOC_DIR}/copyright ${QUIVERA_DOC_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quivera)
include(CPack)
