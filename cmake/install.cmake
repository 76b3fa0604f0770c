# Installing Vorlath, in two parts that CPack makes into two Debian packages:
#   game (package vorlath): the `vorlath` launcher in games/, the game and its data, the
#     desktop entry, icon, AppStream metainfo and manual page vorlath(6);
#   dev (package libvorlath-dev): the engine library with its public headers, the CMake
#     package (find_package(Vorlath) gives Vorlath::engine), the pkg-config file, and the
#     sound converter with its manual page sound_convert(1).
# Install rules that name no component belong to the game.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME game)
# The install folders (the library's multiarch folder included) are set in the top
# CMakeLists.txt, before anything asks GNUInstallDirs for them.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The public headers, relative to the repository's top folder. They are installed under
# include/vorlath/ keeping their folders, and vorlath/vorlath.h includes them all. The
# installed copies include each other as "vorlath/engine/..." from the include folder, so
# a program's own folders of the same names (an engine/base/colour.h of its own on its
# include path) cannot stand in for them.
set(VORLATH_PUBLIC_HEADERS
  engine/core/engine.h
  engine/replay/replay.h
  engine/core/fps.h
  engine/core/workers.h
  engine/core/camera.h
  engine/base/colour.h
  engine/base/memory.h
  engine/base/ptrlist.h
  engine/base/rounding.h
  engine/base/strings.h
  engine/core/viewport.h
  engine/scene/texture.h
  engine/scene/font.h
  engine/text/language.h
  engine/scene/sprite.h
  engine/scene/sheet.h
  engine/scene/animation.h
  engine/scene/particles.h
  engine/scene/tilemap.h
  engine/scene/slider.h
  engine/scene/textbox.h
  engine/scene/scene.h
  engine/input/binding.h
  engine/input/controller.h
  engine/physics/physics.h
  engine/audio/audio.h
  menus/menu.h)

# Where things go under the prefix, as Debian places games: the launcher in games/, the
# game binary, which is not on the PATH, in lib/games/vorlath (players start it through
# the launcher, which runs it in their own data folder), its data in share/games/vorlath.
set(VORLATH_INSTALL_GAMESBINDIR games)
set(VORLATH_INSTALL_GAMEDIR lib/games/vorlath)
set(VORLATH_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/games/vorlath)
set(VORLATH_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/vorlath)
set(VORLATH_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Vorlath)
set(VORLATH_VERSION ${PROJECT_VERSION})
# The AppStream id: the reverse of the project's own domain, vorlath.org, then the game's
# name, in lower case. The desktop entry is installed as <id>.desktop, as AppStream
# expects of the file its metainfo launches; the metainfo is <id>.metainfo.xml.
set(VORLATH_APPSTREAM_ID org.vorlath.vorlath)

# A stripping install (`cmake --install --strip`, and CPack) also takes the compiler's
# notes out of the installed file at `path` (under the prefix), as Debian's tools do;
# further strip options may follow. Call it after the rule that installs the file.
function(vorlath_install_strip path component)
  string(JOIN " " options --remove-section=.comment --remove-section=.note ${ARGN})
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" ${options}
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${path}\" COMMAND_ERROR_IS_FATAL ANY)
    endif()" COMPONENT ${component})
endfunction()

# ---- the game and its assets ----------------------------------------------------
install(TARGETS vorlath RUNTIME DESTINATION ${VORLATH_INSTALL_GAMEDIR} COMPONENT game)
vorlath_install_strip(${VORLATH_INSTALL_GAMEDIR}/vorlath game)
set(VORLATH_INSTALLED_ASSETS ${VORLATH_ASSETS})
list(REMOVE_ITEM VORLATH_INSTALLED_ASSETS ${VORLATH_RUN_DIR}/seguisym.ttf)
install(FILES ${VORLATH_INSTALLED_ASSETS} DESTINATION ${VORLATH_INSTALL_DATADIR} COMPONENT game)
# The font is not copied but linked to the system's font file, as Debian wants: the
# package depends on the font's package instead. The link is relative when the font is
# in the same top folder as the installed data (/usr), absolute otherwise.
set(VORLATH_FONT_PACKAGE fonts-dejavu-core CACHE STRING
    "Debian package that holds VORLATH_FONT_SOURCE (the game package depends on it)")
if(EXISTS ${VORLATH_FONT_SOURCE})
  install(CODE "set(VORLATH_FONT_SOURCE \"${VORLATH_FONT_SOURCE}\")
    set(VORLATH_INSTALL_DATADIR \"${VORLATH_INSTALL_DATADIR}\")" COMPONENT game)
  install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/install_font_link.cmake COMPONENT game)
endif()

# The launcher finds the game and the assets from its own place, so the installed tree
# can be moved (CPack installs it under /usr).
file(RELATIVE_PATH VORLATH_LAUNCHER_TO_PREFIX
  /prefix/${VORLATH_INSTALL_GAMESBINDIR} /prefix)
configure_file(${CMAKE_SOURCE_DIR}/packaging/vorlath.sh.in
  ${CMAKE_BINARY_DIR}/packaging/vorlath @ONLY)
install(PROGRAMS ${CMAKE_BINARY_DIR}/packaging/vorlath DESTINATION ${VORLATH_INSTALL_GAMESBINDIR}
  COMPONENT game)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/vorlath.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications RENAME ${VORLATH_APPSTREAM_ID}.desktop
  COMPONENT game)
install(FILES ${VORLATH_RUN_DIR}/quern_logo-vell.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps RENAME vorlath.png
  COMPONENT game)

# ---- the engine library and its headers -------------------------------------------
set(VORLATH_UMBRELLA_INCLUDES "")
foreach(header ${VORLATH_PUBLIC_HEADERS})
  get_filename_component(folder ${header} DIRECTORY)
  # The copy to install: every include of another engine header gets the vorlath/ prefix.
  # It is written again only when it changes; a changed header re-runs the configuration.
  set(source ${CMAKE_SOURCE_DIR}/${header})
  set(copy ${CMAKE_BINARY_DIR}/include/vorlath/${header})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  string(REGEX REPLACE "#include \"((engine|menus)/[^\"]+)\"" "#include \"vorlath/\\1\"" text
    "${text}")
  set(written "")
  if(EXISTS ${copy})
    file(READ ${copy} written)
  endif()
  if(NOT written STREQUAL text)
    file(WRITE ${copy} "${text}")
  endif()
  install(FILES ${copy} DESTINATION ${VORLATH_INSTALL_INCLUDEDIR}/${folder} COMPONENT dev)
  string(APPEND VORLATH_UMBRELLA_INCLUDES "#include \"vorlath/${header}\"\n")
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/cmake/vorlath.h.in
  ${CMAKE_BINARY_DIR}/include/vorlath/vorlath.h @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/include/vorlath/vorlath.h DESTINATION ${VORLATH_INSTALL_INCLUDEDIR}
  COMPONENT dev)

# Programs that use the installed engine include <vorlath/vorlath.h>; the headers include
# each other from the same include folder, as vorlath/.... The headers are C++20, and the
# target says so itself: a game that sets no CMAKE_CXX_STANDARD is compiled as C++20.
target_include_directories(vorlath_engine INTERFACE
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_compile_features(vorlath_engine INTERFACE cxx_std_20)
set_target_properties(vorlath_engine PROPERTIES EXPORT_NAME engine)
install(TARGETS vorlath_engine EXPORT VorlathTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
# A stripping install takes the debug information out of the static library too; its
# symbol table stays, so programs still link against it.
vorlath_install_strip(${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:vorlath_engine> dev
  --strip-debug --enable-deterministic-archives)
install(EXPORT VorlathTargets NAMESPACE Vorlath:: DESTINATION ${VORLATH_INSTALL_CMAKEDIR}
  COMPONENT dev)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/VorlathConfig.cmake.in
  ${CMAKE_BINARY_DIR}/cmake/VorlathConfig.cmake
  INSTALL_DESTINATION ${VORLATH_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/cmake/VorlathConfigVersion.cmake
  VERSION ${VORLATH_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/cmake/VorlathConfig.cmake
  ${CMAKE_BINARY_DIR}/cmake/VorlathConfigVersion.cmake DESTINATION ${VORLATH_INSTALL_CMAKEDIR}
  COMPONENT dev)

# The pkg-config file finds the prefix from its own place too.
file(RELATIVE_PATH VORLATH_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_SOURCE_DIR}/cmake/vorlath.pc.in ${CMAKE_BINARY_DIR}/pkgconfig/vorlath.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/vorlath.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT dev)


# ---- the documents and the Debian packages ------------------------------------------
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
