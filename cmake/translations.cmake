# The catalogues of the game's texts (domain "vorlath", game/) and of the engine's own
# (domain "vorlath-engine", engine/ and menus/): the translations are kept as .po files in
# po/<domain>/<language>.po; msgfmt makes them into .mo files at build time, in the run
# directory's locale/<language>/LC_MESSAGES/, where the game looks first, and installs them
# into the system's locale folder. The `pot` target extracts the texts with xgettext into
# build/po/<domain>.pot, the template a new translation starts from.
include(GNUInstallDirs)

# Where the engine looks for installed catalogues when none lie beside the program.
set_property(SOURCE ${CMAKE_SOURCE_DIR}/engine/text/language.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS VORLATH_LOCALE_DIR="${CMAKE_INSTALL_FULL_LOCALEDIR}")

find_program(VORLATH_MSGFMT msgfmt)
find_program(VORLATH_XGETTEXT xgettext)
set(VORLATH_LANGUAGES de fr ru ar)
set(VORLATH_TEXT_DOMAINS vorlath vorlath-engine)

if(NOT VORLATH_MSGFMT OR NOT VORLATH_XGETTEXT)
  message(STATUS "Vorlath: the game shows English only: msgfmt and xgettext not found "
                 "(install gettext)")
  return()
endif()

# The calls whose texts xgettext takes: gettext's own, the marker of texts stored for
# later, the engine's, and the names of bindings, which the key bind editor shows.
set(VORLATH_XGETTEXT_KEYWORDS
  --keyword=_ --keyword=N_ --keyword=NC_:1c,2 --keyword=gettext --keyword=ngettext:1,2 --keyword=engine_text
  --keyword=engine_text_plural:1,2 --keyword=binding_register:1
  --keyword=binding_register_pad:1)

set(VORLATH_CATALOGUES)
foreach(domain ${VORLATH_TEXT_DOMAINS})
  if(domain STREQUAL "vorlath")
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/game/*.cpp)
  else()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/engine/*.cpp
         ${CMAKE_SOURCE_DIR}/menus/*.cpp)
  endif()
  list(SORT sources)
  list(TRANSFORM sources REPLACE "^${CMAKE_SOURCE_DIR}/" "" OUTPUT_VARIABLE relative_sources)
  set(pot ${CMAKE_BINARY_DIR}/po/${domain}.pot)
  add_custom_command(OUTPUT ${pot}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/po
    COMMAND ${VORLATH_XGETTEXT} --from-code=UTF-8 --language=C++ --add-comments=TRANSLATORS:
            --package-name=Vorlath --package-version=${PROJECT_VERSION} --sort-by-file
            ${VORLATH_XGETTEXT_KEYWORDS} -o ${pot} ${relative_sources}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    DEPENDS ${sources}
    COMMENT "Extracting the texts of ${domain}")
  list(APPEND VORLATH_TEMPLATES ${pot})

  foreach(language ${VORLATH_LANGUAGES})
    set(po ${CMAKE_SOURCE_DIR}/po/${domain}/${language}.po)
    if(NOT EXISTS ${po})
      continue()
    endif()
    set(mo ${VORLATH_RUN_DIR}/locale/${language}/LC_MESSAGES/${domain}.mo)
    add_custom_command(OUTPUT ${mo}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${VORLATH_RUN_DIR}/locale/${language}/LC_MESSAGES
      COMMAND ${VORLATH_MSGFMT} --check --output-file=${mo} ${po}
      DEPENDS ${po}
      COMMENT "Making the ${language} catalogue of ${domain}")
    list(APPEND VORLATH_CATALOGUES ${mo})
    install(FILES ${mo} DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${language}/LC_MESSAGES
      COMPONENT game)
  endforeach()
endforeach()

add_custom_target(pot DEPENDS ${VORLATH_TEMPLATES})
add_custom_target(translations ALL DEPENDS ${VORLATH_CATALOGUES})
add_dependencies(vorlath translations)
