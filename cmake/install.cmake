# Installing Vorlath: the game with its font and pictures, the `vorlath` launcher with
# its desktop entry and icon, the engine library with its public headers, the CMake
# package (find_package(Vorlath) gives Vorlath::engine) and a pkg-config file; and the
# Debian package made from the same rules by CPack.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The public headers, relative to the repository's top folder. They are installed under
# include/vorlath/ keeping their folders, and vorlath/vorlath.h includes them all.
set(VORLATH_PUBLIC_HEADERS
  engine/core/engine.h
  engine/core/replay.h
  engine/core/fps.h
  engine/core/workers.h
  engine/core/camera.h
  engine/scene/colour.h
  engine/scene/ptrlist.h
  engine/scene/strings.h
  engine/scene/texture.h
  engine/scene/sprite.h
  engine/scene/slider.h
  engine/scene/textbox.h
  engine/scene/scene.h
  engine/input/binding.h
  engine/physics/physics.h
  engine/audio/audio.h
  menus/menu.h)

# Where things go under the prefix. The game binary is not on the PATH: players start it
# through the launcher, which runs it in their own data folder.
set(VORLATH_INSTALL_GAMEDIR lib/vorlath)
set(VORLATH_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/vorlath)
set(VORLATH_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/vorlath)
set(VORLATH_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Vorlath)
set(VORLATH_VERSION 1.0.0)
# Replay files note the engine version that recorded them.
set_property(SOURCE ${CMAKE_SOURCE_DIR}/engine/core/replay.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS VORLATH_ENGINE_VERSION="${VORLATH_VERSION}")

# ---- the game and its assets ----------------------------------------------------
install(TARGETS vorlath RUNTIME DESTINATION ${VORLATH_INSTALL_GAMEDIR})
install(FILES ${VORLATH_ASSETS} DESTINATION ${VORLATH_INSTALL_DATADIR})

# The launcher finds the game and the assets from its own place, so the installed tree
# can be moved (CPack installs it under /usr).
file(RELATIVE_PATH VORLATH_LAUNCHER_TO_PREFIX
  /prefix/${CMAKE_INSTALL_BINDIR} /prefix)
configure_file(${CMAKE_SOURCE_DIR}/packaging/vorlath.sh.in
  ${CMAKE_BINARY_DIR}/packaging/vorlath @ONLY)
install(PROGRAMS ${CMAKE_BINARY_DIR}/packaging/vorlath DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/vorlath.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VORLATH_RUN_DIR}/quern_logo-vell.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps RENAME vorlath.png)

# ---- the engine library and its headers -------------------------------------------
set(VORLATH_UMBRELLA_INCLUDES "")
foreach(header ${VORLATH_PUBLIC_HEADERS})
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${CMAKE_SOURCE_DIR}/${header} DESTINATION ${VORLATH_INSTALL_INCLUDEDIR}/${folder})
  string(APPEND VORLATH_UMBRELLA_INCLUDES "#include \"${header}\"\n")
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/cmake/vorlath.h.in
  ${CMAKE_BINARY_DIR}/include/vorlath/vorlath.h @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/include/vorlath/vorlath.h DESTINATION ${VORLATH_INSTALL_INCLUDEDIR})

# Programs that use the installed engine include <vorlath/vorlath.h>; the headers include
# each other from include/vorlath.
target_include_directories(vorlath_engine INTERFACE
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
  $<INSTALL_INTERFACE:${VORLATH_INSTALL_INCLUDEDIR}>)
set_target_properties(vorlath_engine PROPERTIES EXPORT_NAME engine)
install(TARGETS vorlath_engine EXPORT VorlathTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT VorlathTargets NAMESPACE Vorlath:: DESTINATION ${VORLATH_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/VorlathConfig.cmake.in
  ${CMAKE_BINARY_DIR}/cmake/VorlathConfig.cmake
  INSTALL_DESTINATION ${VORLATH_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/cmake/VorlathConfigVersion.cmake
  VERSION ${VORLATH_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/cmake/VorlathConfig.cmake
  ${CMAKE_BINARY_DIR}/cmake/VorlathConfigVersion.cmake DESTINATION ${VORLATH_INSTALL_CMAKEDIR})

# The pkg-config file finds the prefix from its own place too.
file(RELATIVE_PATH VORLATH_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_SOURCE_DIR}/cmake/vorlath.pc.in ${CMAKE_BINARY_DIR}/pkgconfig/vorlath.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/vorlath.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# ---- the Debian package ------------------------------------------------------------
# Its dependencies are the runtime packages of the libraries the programs link
# (dpkg-shlibdeps); building against the engine also needs the SDL development packages.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorlath)
set(CPACK_PACKAGE_VERSION ${VORLATH_VERSION})
set(CPACK_PACKAGE_CONTACT "Vorlath developers <vorlath@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small arcade game and the 2D engine it runs on")
set(CPACK_PACKAGE_DESCRIPTION "Burst the grey boxes before the countdown runs out.
The package also holds the engine as a static library with its headers, a CMake
package and a pkg-config file, for building your own games on it.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "g++, cmake | pkg-config, libsdl2-dev, libsdl2-image-dev, libsdl2-ttf-dev")
set(CPACK_STRIP_FILES ON)
include(CPack)
