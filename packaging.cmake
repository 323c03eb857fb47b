# A Debian package of the installer: `cpack -G DEB` in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trvins7)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "TRVINS7 maintainers <trvins7@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "installer of the TARVEN flight-simulator companion suite, for Linux terminals")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Runtime dependencies from the shared libraries the binary links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# SDL2 is loaded only when the audio device is wanted (--sound auto), so it
# is no dependency read off the binary; without it the speaker is silent.
# Recommended, so that sound is there by default.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsdl2-2.0-0")
set(CPACK_STRIP_FILES ON)
include(CPack)
