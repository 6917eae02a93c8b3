# The Debian package, made by CPack's DEB generator from the same install
# rules (cmake/Install.cmake) and the build that is already there:
#   cpack --config build/CPackConfig.cmake -G DEB     (scripts/package does it)
# gives quorin_<version>_<arch>.deb; dpkg-shlibdeps finds the libraries it
# depends on. The copyright and the changelog go where Debian keeps them,
# in a component of their own that only the package installs.
set(QUORIN_DEB_DOCS "${PROJECT_BINARY_DIR}/deb")
# A native package's changelog is changelog.gz. Debian compresses with gzip -9n: no name and no time stamp, so
# the package is the same from build to build.
add_custom_command(OUTPUT "${QUORIN_DEB_DOCS}/changelog.gz"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${QUORIN_DEB_DOCS}"
  COMMAND ${QUORIN_GZIP} -9n -c "${PROJECT_SOURCE_DIR}/packaging/deb/changelog" > "${QUORIN_DEB_DOCS}/changelog.gz"
  DEPENDS "${PROJECT_SOURCE_DIR}/packaging/deb/changelog"
  COMMENT "Compressing the Debian changelog")
add_custom_target(quorin_deb_docs ALL DEPENDS "${QUORIN_DEB_DOCS}/changelog.gz")
install(FILES "${QUORIN_DEB_DOCS}/changelog.gz" "${PROJECT_SOURCE_DIR}/packaging/deb/copyright"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}" COMPONENT deb EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorin)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The QUORIN project")
set(CPACK_PACKAGE_CONTACT "The QUORIN project <dev@quorin.dev>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)   # the programs, and the plug-ins' libraries (Install.cmake)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo reverse delay: app, LV2 and VST3 plug-ins, file renderer")
# The extended description: CPack puts the summary above it and indents it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"QUORIN records its input into a window of a fraction of a second to a few
seconds and plays it back reversed, with up to ten repeats that grow
quieter and darker, a playback speed of -12 to +12 semitones, tempo sync
and an equal-power dry/wet mix, with the sound of a clocked sampler.

This package holds the standalone app for ALSA and JACK (with a headless
service mode), the LV2 and VST3 plug-ins, and quorin-render, which runs
audio files through the effect.")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quorin.dev")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What dpkg-shlibdeps cannot see: the framework opens the X11 libraries (the
# window, the plug-ins' panels) and JACK's client library at run time.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxss1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack-0.125, fonts-dejavu-core")   # JACK; the lettering of quorin-render's plots
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# One package of the programs, the plug-ins under /usr/lib and Debian's documents.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL app plugins deb)
set(CPACK_OUTPUT_FILE_PREFIX "${PROJECT_BINARY_DIR}/package")
include(CPack)
