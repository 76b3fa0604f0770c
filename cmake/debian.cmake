# The documents the two packages carry and the Debian packages themselves (CPack, one
# build, two packages): vorlath (component game) and libvorlath-dev (component dev), and
# with Doxygen a third, libvorlath-doc (component doc, the manual).
# `cpack -G DEB` in the build folder makes vorlath_<version>_<arch>.deb,
# libvorlath-dev_<version>_<arch>.deb and libvorlath-doc_<version>_all.deb; all pass
# lintian without errors or warnings.

# ---- who answers for the packages, and where the game is published --------------
# Debian's tools take the packager from DEBFULLNAME and DEBEMAIL; without them the
# packages name the project's maintainers, the address the project's commits are made under.
set(VORLATH_DEFAULT_MAINTAINER
  "Vorlath maintainers <maintainers@users.noreply.c-seed-7e7ff2aa.example>")
if(NOT "$ENV{DEBEMAIL}" STREQUAL "")
  if("$ENV{DEBEMAIL}" MATCHES "<.*>")
    set(VORLATH_DEFAULT_MAINTAINER "$ENV{DEBEMAIL}")
  elseif(NOT "$ENV{DEBFULLNAME}" STREQUAL "")
    set(VORLATH_DEFAULT_MAINTAINER "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  endif()
endif()
set(VORLATH_MAINTAINER "${VORLATH_DEFAULT_MAINTAINER}" CACHE STRING
    "Maintainer field of the Debian packages: Name <address>")
set(VORLATH_HOMEPAGE "https://c-seed-7e7ff2aa.example/vorlath/" CACHE STRING
    "The game's web page, ending in /; its screenshot.png is the software centres' picture")

# ---- the changelog: its newest entry is the project's version --------------------
set(VORLATH_CHANGELOG ${CMAKE_SOURCE_DIR}/packaging/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VORLATH_CHANGELOG})
file(STRINGS ${VORLATH_CHANGELOG} VORLATH_CHANGELOG_LINES)
list(GET VORLATH_CHANGELOG_LINES 0 line)
if(NOT line MATCHES "^vorlath \\(([^)]+)\\) ")
  message(FATAL_ERROR "packaging/changelog does not start with a Debian changelog entry")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog: its newest entry is ${CMAKE_MATCH_1}, the "
                      "project's version is ${PROJECT_VERSION}: add an entry for it")
endif()
# The release date of the metainfo is the date of that entry.
foreach(line ${VORLATH_CHANGELOG_LINES})
  if(line MATCHES "^ -- .*>  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
    set(day ${CMAKE_MATCH_1})
    set(year ${CMAKE_MATCH_3})
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    list(FIND months ${CMAKE_MATCH_2} month)
    math(EXPR month "${month} + 1")
    if(month LESS 10)
      set(month 0${month})
    endif()
    if(day LESS 10)
      set(day 0${day})
    endif()
    set(VORLATH_RELEASE_DATE ${year}-${month}-${day})
    break()
  endif()
endforeach()
if(NOT VORLATH_RELEASE_DATE)
  message(FATAL_ERROR "packaging/changelog: the newest entry has no sign-off line with a date")
endif()

# ---- manual pages and the changelog, compressed as Debian wants (no name, no time) ------
set(VORLATH_PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)
set(VORLATH_COMPRESSED_DOCS "")
foreach(doc vorlath.6 sound_convert.1 changelog)
  add_custom_command(
    OUTPUT ${VORLATH_PACKAGING_DIR}/${doc}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/packaging/${doc} ${VORLATH_PACKAGING_DIR}/${doc}
    COMMAND gzip -9nf ${VORLATH_PACKAGING_DIR}/${doc}
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/${doc}
    COMMENT "Compressing ${doc}")
  list(APPEND VORLATH_COMPRESSED_DOCS ${VORLATH_PACKAGING_DIR}/${doc}.gz)
endforeach()
add_custom_target(packaging_docs ALL DEPENDS ${VORLATH_COMPRESSED_DOCS})

install(FILES ${VORLATH_PACKAGING_DIR}/vorlath.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6
  COMPONENT game)
install(FILES ${VORLATH_PACKAGING_DIR}/sound_convert.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
  COMPONENT dev)
# The manual (package libvorlath-doc) is made when Doxygen is there to write it
# (cmake/docs.cmake); its pages are installed only once the docs target has built them.
find_package(Doxygen QUIET)
set(VORLATH_PACKAGE_COMPONENTS game:vorlath dev:libvorlath-dev)
if(DOXYGEN_FOUND)
  list(APPEND VORLATH_PACKAGE_COMPONENTS doc:libvorlath-doc)
endif()
foreach(component_package ${VORLATH_PACKAGE_COMPONENTS})
  string(REPLACE ":" ";" pair ${component_package})
  list(GET pair 0 component)
  list(GET pair 1 package)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${VORLATH_PACKAGING_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

# The AppStream metainfo, where software centres read it.
configure_file(${CMAKE_SOURCE_DIR}/packaging/vorlath.metainfo.xml.in
  ${VORLATH_PACKAGING_DIR}/${VORLATH_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${VORLATH_PACKAGING_DIR}/${VORLATH_APPSTREAM_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT game)

# ---- the Debian packages ---------------------------------------------------------------
# Their dependencies: the runtime packages of the libraries the programs link
# (dpkg-shlibdeps), the font's package for the game, the SDL development packages for
# building on the engine.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorlath)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${VORLATH_MAINTAINER}")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game dev)
if(DOXYGEN_FOUND)
  list(APPEND CPACK_COMPONENTS_ALL doc)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE vorlath)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Installs with DESTDIR under the real prefix, /usr, so that the font link is made
# relative.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME vorlath)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
if(EXISTS ${VORLATH_FONT_SOURCE} AND VORLATH_FONT_PACKAGE)
  set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS ${VORLATH_FONT_PACKAGE})
endif()
set(CPACK_COMPONENT_GAME_DESCRIPTION "arcade game: burst the grey boxes before time runs out
Vorlath is a small arcade game for mouse and keyboard. Level N puts N grey
boxes at random places in the window; click each one to burst it before the
countdown runs out. Clear a level and the next one starts at once, with one
box more. When time runs out, the game falls back to level 1; the best level
reached is kept between runs.
.
The pause menu sets fullscreen, vertical sync, the volume and every key
binding.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libvorlath-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
  "libsdl2-dev, libsdl2-image-dev, libsdl2-ttf-dev, libvorbis-dev, libopusfile-dev, libfribidi-dev, libharfbuzz-dev, libpugixml-dev, zlib1g-dev, libzstd-dev")
# A library built with giflib (replays rendered to GIF) needs it to link a game.
if(GIF_FOUND)
  string(APPEND CPACK_DEBIAN_DEV_PACKAGE_DEPENDS ", libgif-dev")
endif()
set(CPACK_COMPONENT_DEV_DESCRIPTION "compact 2D game engine on SDL2 - development files
The Vorlath engine, on which the game Vorlath runs: a window and frame step
with pacing, layered sprites, cached textures from images and text, named
key, mouse and wheel bindings, a ready-made pause menu, sliders and text
boxes, a camera with world coordinates, rigid-body physics with ray
queries, and an audio mixer.
.
This package holds the engine as a static library with its headers, a CMake
package (find_package(Vorlath)), a pkg-config file (vorlath), and
sound_convert, which makes the engine's sound files from WAV files.")

# The manual: the HTML reference and guides under /usr/share/doc/libvorlath-doc/html.
set(CPACK_DEBIAN_DOC_PACKAGE_NAME libvorlath-doc)
set(CPACK_DEBIAN_DOC_PACKAGE_SECTION doc)
set(CPACK_DEBIAN_DOC_PACKAGE_ARCHITECTURE all)
set(CPACK_COMPONENT_DOC_DESCRIPTION "compact 2D game engine on SDL2 - manual
The manual of the Vorlath engine as HTML pages: a getting-started guide, one
guide per engine feature (sprites and sheets, animation, physics, audio and
music, bindings and controllers, menus, scaling, replays, text, particles)
with the source of an example program and a picture of it running, and the
reference of every function, record, field and constant of the public
headers, one page per subsystem, with a search box.
.
Open /usr/share/doc/libvorlath-doc/html/index.html in a web browser.")
include(CPack)
