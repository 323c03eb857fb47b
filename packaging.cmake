# A Debian package of the installer: `cpack -G DEB` in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trvins7)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "TRVINS7 maintainers <trvins7@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "installer of the TARVEN flight-simulator suite for terminals")
# The extended description: every line after the first starts with a blank
# in the control file (cpack adds it).
set(CPACK_PACKAGE_DESCRIPTION "\
TRVINS7 is the installation program of TARVEN, a companion suite for a
flight simulator that keeps alphabetically indexed airport and aircraft
records, adventures and flight plans. It runs the DOS installer's 80x25
colour text screens, keys, tones and tune in a Linux terminal, and writes
the product's data directories and parameter file byte for byte as the DOS
program did.
.
DOS drives are host folders or FAT disk images; the three distribution
floppies are folders or floppy images, swapped with Ctrl-F4. Unattended
runs with a key script, screen dumps (JSON or SVG) and asciicast
recordings are built in.")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/trvins7")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Runtime dependencies from the shared libraries the binary links, and the
# terminfo library, which a terminal run loads at run time (dlopen), so it is
# no dependency read off the binary.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libtinfo6")
# SDL2 is loaded only when the audio device is wanted (--sound auto), so it
# is no dependency read off the binary; without it the speaker is silent.
# Recommended, so that sound is there by default.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsdl2-2.0-0")
set(CPACK_STRIP_FILES ON)
include(CPack)
