# Run by `cmake --install` (and by CPack): fills the installed program's full
# path into the desktop entry and the D-Bus activation file, then installs
# them. The path comes from the prefix the install runs with, not the one the
# build was configured with, so one build installs correctly into /usr (the
# package) and into a user's own ~/.local.
#
# Expects FERROWICK_SOURCE_DIR, FERROWICK_STAGING_DIR, FERROWICK_BINDIR and
# FERROWICK_DATADIR (the last two relative to the prefix, or absolute).

foreach(dir BINDIR DATADIR)
  if(IS_ABSOLUTE "${FERROWICK_${dir}}")
    set(${dir} "${FERROWICK_${dir}}")
  else()
    set(${dir} "${CMAKE_INSTALL_PREFIX}/${FERROWICK_${dir}}")
  endif()
endforeach()
set(program "${BINDIR}/ferrowick")

# Both files split Exec= on spaces and read double quotes; a path with a
# space is quoted. Characters that would need escaping in one format but not
# the other are refused rather than written wrongly.
if(program MATCHES "[\"`$\\\\\n]")
  message(FATAL_ERROR "Ferrowick cannot be installed where its path holds a quote, a backquote, "
                      "a dollar sign, a backslash or a line break: ${program}")
endif()
if(program MATCHES "^[A-Za-z0-9_./+@,:=-]+$")
  set(FERROWICK_DBUS_EXEC "${program}")
else()
  set(FERROWICK_DBUS_EXEC "\"${program}\"")
endif()
# In a desktop entry "%" starts a field code; a literal one is "%%".
string(REPLACE "%" "%%" FERROWICK_DESKTOP_EXEC "${FERROWICK_DBUS_EXEC}")

# The staging folder is keyed by the destination, so installs into different
# places never share a file.
string(MD5 key "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(staging "${FERROWICK_STAGING_DIR}/${key}")
configure_file("${FERROWICK_SOURCE_DIR}/resources/dev.ferrowick.Ferrowick.desktop.in"
               "${staging}/dev.ferrowick.Ferrowick.desktop" @ONLY)
configure_file("${FERROWICK_SOURCE_DIR}/resources/dev.ferrowick.Ferrowick.service.in"
               "${staging}/dev.ferrowick.Ferrowick.service" @ONLY)

file(INSTALL "${staging}/dev.ferrowick.Ferrowick.desktop" DESTINATION "${DATADIR}/applications")
file(INSTALL "${staging}/dev.ferrowick.Ferrowick.service" DESTINATION "${DATADIR}/dbus-1/services")
