# Install-time step: links share/games/vorlath/seguisym.ttf to the system's font file,
# VORLATH_FONT_SOURCE. The link is relative when the font lies in the same top folder as
# the installed data (/usr for the package), absolute otherwise.
set(data "${CMAKE_INSTALL_PREFIX}/${VORLATH_INSTALL_DATADIR}")
set(target "${VORLATH_FONT_SOURCE}")
string(REGEX MATCH "^/[^/]*" data_top "${data}")
string(REGEX MATCH "^/[^/]*" font_top "${target}")
if(data_top STREQUAL font_top)
  file(RELATIVE_PATH target "${data}" "${target}")
endif()
set(link "$ENV{DESTDIR}${data}/seguisym.ttf")
message(STATUS "Installing: ${link} -> ${target}")
file(MAKE_DIRECTORY "$ENV{DESTDIR}${data}")
file(CREATE_LINK "${target}" "${link}" SYMBOLIC)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${link}")
