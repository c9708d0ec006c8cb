# `make package` (cpack -G DEB): a Debian package of what `cmake --install` installs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quivera)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Quivera)
set(CPACK_PACKAGE_CONTACT "Quivera <quivera@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small, fast media player for video and music files")
set(CPACK_PACKAGE_DESCRIPTION
    "Quivera plays the video and music files on your computer one after the other: a\n\
playlist, a video area and a control bar, nothing more. It answers the desktop's media\n\
controls and media keys, and keeps the screen awake while a video plays.")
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
include(CPack)
