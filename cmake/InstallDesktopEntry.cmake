# Run by `cmake --install` (see Install.cmake): writes the desktop entry with
# the app's installed path and installs it, so it enters the install manifest
# and DESTDIR holds as for every other file.
file(READ "${QUORIN_DESKTOP_IN}" entry)
string(REPLACE "@BINDIR@" "${CMAKE_INSTALL_PREFIX}/${QUORIN_BINDIR}" entry "${entry}")
file(WRITE "${QUORIN_DESKTOP_OUT}" "${entry}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${QUORIN_DATADIR}/applications" TYPE FILE FILES "${QUORIN_DESKTOP_OUT}")
