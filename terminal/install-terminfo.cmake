# Installs the compiled lumo-256color where the system's curses looks for it:
# under the prefix when curses searches that directory, else in the system's
# own terminfo directory (the first that infocmp -D names, where tic writes by
# default); always under DESTDIR. The installing user's TERMINFO settings do
# not decide it. Set by the caller: LUMO_TIC, LUMO_TERMINFO_SOURCE, LUMO_DATADIR.
if(IS_ABSOLUTE "${LUMO_DATADIR}")
  set(dir "${LUMO_DATADIR}/terminfo")
else()
  set(dir "${CMAKE_INSTALL_PREFIX}/${LUMO_DATADIR}/terminfo")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=TERMINFO --unset=TERMINFO_DIRS --unset=HOME infocmp -D
  OUTPUT_VARIABLE searched RESULT_VARIABLE status ERROR_QUIET)
if(status EQUAL 0)
  string(REGEX REPLACE "\n+$" "" searched "${searched}")
  string(REPLACE "\n" ";" searched "${searched}")
  list(FIND searched "${dir}" found)
  if(found EQUAL -1 AND searched)
    list(GET searched 0 dir)
  endif()
endif()
set(target "$ENV{DESTDIR}${dir}")
message(STATUS "Installing: ${target}/l/lumo-256color")
file(MAKE_DIRECTORY "${target}")
execute_process(COMMAND ${LUMO_TIC} -x -o "${target}" "${LUMO_TERMINFO_SOURCE}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tic failed for lumo-256color")
endif()
