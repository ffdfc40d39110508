# The Debian package: `cpack` in a build folder (see the README) makes tarvex_<version>_<arch>.deb
# with both programs and what an installation holds, its dependencies read from the shared
# libraries the programs link (dpkg-shlibdeps).
#
# An installation keeps language/ and help/ beside bin/, where the program finds them; the package
# keeps them in /usr/share/tarvex as Debian wants, in a program folder /usr/lib/tarvex that holds
# the window program and links to them, with /usr/bin/tarvex a link to the program
# (debian_layout.cmake moves the files so before the package is made).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvex)
set(CPACK_PACKAGE_VENDOR Orvanel)
set(CPACK_PACKAGE_CONTACT "Orvanel <tarvex@orvanel.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "take the sound out of a video or audio file between two marks as PCM WAV")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tarvex opens any audio or video file FFmpeg reads in a preview window, lets
you mark the start and the end of a part while watching it, and writes the
sound between the marks to a WAV file exactly, sample for sample, at the
source's depth, rate and channels or as 16-bit, 24-bit or 32-bit float,
44100 or 48000 Hz, stereo or mono. The chapters of a file can be written
each to a file of its own. The window's texts come from small language
files (English, German, French, Russian, Japanese and Simplified Chinese).
.
The package also holds tarvex-convert, the same conversion on the command
line for scripts and batch use.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TARVEX_HOMEPAGE_URL})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the programs load at run time and no link names: Qt's X platform plugin.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Qt's own texts in the user's language, the browser for the help, a font for the windows.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, xdg-utils, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_layout.cmake)
# Read by debian_layout.cmake.
set(CPACK_TARVEX_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
include(CPack)
