# What `cmake --install` puts where, for a system install, a package and the
# user install of scripts/install. The rules live here, in one file, rather
# than beside each target while the source folders are being moved; each
# rule names its target, so it follows the target wherever it is defined.
#
#   cmake --install build [--prefix /usr/local]        (DESTDIR=... for staging)
#
# Components:
#   app      the programs, the desktop entry, icons, metainfo, man pages, docs
#   plugins  the LV2 and VST3 bundles under the prefix: lib/lv2, lib/vst3
#   user_plugins  (not part of a plain install) the same bundles under a home
#            folder given as the prefix: .lv2, .vst3 (scripts/install)
# The documents go under the package's name, as distributions keep them.
set(CMAKE_INSTALL_DOCDIR "share/doc/quorin" CACHE PATH "The README and the licence (share/doc/quorin)")
include(GNUInstallDirs)

# The plug-in folders hosts scan. Not the multiarch libdir: LV2 and VST3 hosts
# look in <prefix>/lib/lv2 and <prefix>/lib/vst3 on every distribution.
set(QUORIN_INSTALL_LV2DIR "lib/lv2" CACHE STRING "Where the LV2 bundle goes, under the prefix")
set(QUORIN_INSTALL_VST3DIR "lib/vst3" CACHE STRING "Where the VST3 bundle goes, under the prefix")

set(QUORIN_APP_ID dev.quorin.QUORIN)
set(QUORIN_RELEASE_DATE 2026-12-12)   # the metainfo's release and the man pages' date

# The plug-in bundles: folders a target builds. The LV2 bundle is the native
# one (lv2/, which names its folder QUORIN_LV2_BUNDLE_DIR) where it is built,
# else the framework's; the VST3 bundle is the framework's.
if(DEFINED QUORIN_LV2_BUNDLE_DIR AND TARGET quorin_lv2_bundle)
  set(QUORIN_LV2_BUNDLE_TARGET quorin_lv2_bundle)
else()
  set(QUORIN_LV2_BUNDLE_TARGET QUORIN_LV2)
  set(QUORIN_LV2_BUNDLE_DIR "$<GENEX_EVAL:$<TARGET_PROPERTY:QUORIN_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>")
endif()
set(QUORIN_VST3_BUNDLE_DIR "$<GENEX_EVAL:$<TARGET_PROPERTY:QUORIN_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>")

# A bundle folder under a system folder (component plugins) and a home folder
# (component user_plugins). `cmake --install --strip` (and the package)
# strips the libraries in it, as it does the programs.
function(quorin_install_bundle bundle name system_dir user_dir)
  foreach(component_dir IN ITEMS "plugins|${system_dir}" "user_plugins|${user_dir}")
    string(REPLACE "|" ";" component_dir "${component_dir}")
    list(GET component_dir 0 component)
    list(GET component_dir 1 dir)
    set(exclude)
    if(component STREQUAL "user_plugins")
      set(exclude EXCLUDE_FROM_ALL)
    endif()
    # The folder itself (no trailing slash): <dir>/QUORIN.lv2.
    install(DIRECTORY "${bundle}" DESTINATION "${dir}" COMPONENT ${component} ${exclude} USE_SOURCE_PERMISSIONS)
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        file(GLOB_RECURSE libraries \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${dir}/${name}/*.so\")
        foreach(library IN LISTS libraries)
          execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\${library}\" COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
      endif()" COMPONENT ${component} ${exclude})
  endforeach()
endfunction()

quorin_install_bundle("${QUORIN_LV2_BUNDLE_DIR}" QUORIN.lv2 "${QUORIN_INSTALL_LV2DIR}" .lv2)
quorin_install_bundle("${QUORIN_VST3_BUNDLE_DIR}" QUORIN.vst3 "${QUORIN_INSTALL_VST3DIR}" .vst3)

# Everything the rules below install, built by one target: scripts/install
# and scripts/package build it rather than naming each.
add_custom_target(quorin_installable)
add_dependencies(quorin_installable QUORIN_Standalone quorin-render ${QUORIN_LV2_BUNDLE_TARGET} QUORIN_VST3 quorin_icons quorin_man_pages
                 quorin_screenshot)

# The programs.
install(TARGETS QUORIN_Standalone quorin-render RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT app)

# The man pages, dated and versioned by the build, and compressed as
# distributions ship them (gzip -9n: no name or time inside, the same bytes
# from build to build); man reads them either way.
find_program(QUORIN_GZIP gzip REQUIRED)
set(QUORIN_MAN_DATE ${QUORIN_RELEASE_DATE})
set(QUORIN_MAN_PAGES)
foreach(page QUORIN.1 quorin-render.1)
  configure_file("${PROJECT_SOURCE_DIR}/man/${page}.in" "${PROJECT_BINARY_DIR}/man/${page}" @ONLY)
  add_custom_command(OUTPUT "${PROJECT_BINARY_DIR}/man/${page}.gz"
    COMMAND ${QUORIN_GZIP} -9n -c "${PROJECT_BINARY_DIR}/man/${page}" > "${PROJECT_BINARY_DIR}/man/${page}.gz"
    DEPENDS "${PROJECT_BINARY_DIR}/man/${page}")
  list(APPEND QUORIN_MAN_PAGES "${PROJECT_BINARY_DIR}/man/${page}.gz")
endforeach()
add_custom_target(quorin_man_pages ALL DEPENDS ${QUORIN_MAN_PAGES})
install(FILES ${QUORIN_MAN_PAGES} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT app)

# The desktop menu: the entry starts the installed app by its full path, which
# is known only at install time (the prefix may be given to cmake --install).
install(CODE "
  set(QUORIN_DESKTOP_IN \"${PROJECT_SOURCE_DIR}/resources/desktop/${QUORIN_APP_ID}.desktop.in\")
  set(QUORIN_DESKTOP_OUT \"${PROJECT_BINARY_DIR}/desktop/${QUORIN_APP_ID}.desktop\")
  set(QUORIN_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(QUORIN_DATADIR \"${CMAKE_INSTALL_DATAROOTDIR}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/InstallDesktopEntry.cmake\")
" COMPONENT app)
install(FILES "${PROJECT_SOURCE_DIR}/resources/desktop/${QUORIN_APP_ID}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/metainfo" COMPONENT app)

# The metainfo's screenshot: the panel at 2x holding the first factory preset,
# drawn by panel_snapshot as the editor paints it, so it follows the panel.
# AppStream takes a screenshot only as a web address (appstreamcli refuses a
# file:// or relative one with web-url-expected), so the metainfo names where
# the project publishes this file, https://quorin.dev/screenshots/. The
# install puts it in share/quorin/screenshots: the file to publish there,
# and a copy on the machine of what the metainfo shows. Drawn without a
# display, like the icon, so it builds on build servers too.
set(QUORIN_SCREENSHOT_STATE "${PROJECT_SOURCE_DIR}/resources/presets/guitar_swell.preset")
set(QUORIN_SCREENSHOT "${PROJECT_BINARY_DIR}/screenshots/panel-2x.png")
add_custom_command(OUTPUT "${QUORIN_SCREENSHOT}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${PROJECT_BINARY_DIR}/screenshots"
  COMMAND panel_snapshot render "${QUORIN_SCREENSHOT}" "state=${QUORIN_SCREENSHOT_STATE}" scale=2
  DEPENDS panel_snapshot "${QUORIN_SCREENSHOT_STATE}"
  COMMENT "Drawing the panel's screenshot")
add_custom_target(quorin_screenshot ALL DEPENDS "${QUORIN_SCREENSHOT}")
install(FILES "${QUORIN_SCREENSHOT}" DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/quorin/screenshots" COMPONENT app)

# The icon theme folder tools/make_icon draws at build time (every size and SVG).
install(DIRECTORY "${PROJECT_BINARY_DIR}/icons/" DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor"
        COMPONENT app FILES_MATCHING PATTERN "${QUORIN_APP_ID}.*")

# The README and the licence where distributions keep a package's documents.
install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/LICENSE"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}" COMPONENT app)
