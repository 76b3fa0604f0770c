# The manual: `cmake --build build --target docs` writes it as HTML into build/docs/html
# (open build/docs/html/index.html): the reference of the public headers, one page per
# subsystem, and the guides of docs/manual/, each feature's guide with its example's
# source and a picture of the example running. The pictures are taken at build time under
# Xvfb by tools/screenshot.cpp, for this target only. The target exists only when Doxygen
# is installed; the test docs_reference (label docs) fails on any declaration of a public
# header left without a comment, naming its file and line.
find_package(Doxygen QUIET)
if(NOT DOXYGEN_FOUND)
  message(STATUS "Vorlath: manual (target docs) skipped: Doxygen not found (install doxygen)")
  return()
endif()

set(VORLATH_DOCS_DIR ${CMAKE_BINARY_DIR}/docs)
set(VORLATH_DOC_PICTURES_DIR ${VORLATH_DOCS_DIR}/pictures)
set(VORLATH_MANUAL_DIR ${CMAKE_SOURCE_DIR}/docs/manual)

set(DOXYGEN_PROJECT_NAME Vorlath)
set(DOXYGEN_PROJECT_NUMBER ${PROJECT_VERSION})
set(DOXYGEN_PROJECT_BRIEF "Compact 2D game engine on SDL2")
set(DOXYGEN_OUTPUT_DIRECTORY ${VORLATH_DOCS_DIR})
set(DOXYGEN_STRIP_FROM_PATH ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/include)
set(DOXYGEN_STRIP_FROM_INC_PATH ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/include)
set(DOXYGEN_USE_MDFILE_AS_MAINPAGE ${VORLATH_MANUAL_DIR}/index.md)
# Each declaration is documented by the plain comment above it or after it; the first
# sentence is its brief.
set(DOXYGEN_JAVADOC_AUTOBRIEF YES)
set(DOXYGEN_EXTRACT_ALL NO)
set(DOXYGEN_EXTRACT_STATIC YES)
set(DOXYGEN_WARN_IF_UNDOCUMENTED YES)
set(DOXYGEN_WARN_IF_DOC_ERROR YES)
set(DOXYGEN_WARN_FORMAT "$file:$line: $text")
set(DOXYGEN_GENERATE_LATEX NO)
set(DOXYGEN_GENERATE_TREEVIEW YES)
set(DOXYGEN_SEARCHENGINE YES)
set(DOXYGEN_SERVER_BASED_SEARCH NO)
set(DOXYGEN_QUIET YES)
set(DOXYGEN_SORT_MEMBER_DOCS NO)
set(DOXYGEN_SHOW_NAMESPACES YES)
set(DOXYGEN_GROUP_NESTED_COMPOUNDS YES)
# No time stamp in the pages: the same sources give the same site.
set(DOXYGEN_HTML_TIMESTAMP NO)
# No diagrams: the records are plain and stand alone.
set(DOXYGEN_HAVE_DOT NO)
# The headers' comments are read through doc_comments.awk (see there); the guides as
# they are.
set(DOXYGEN_FILTER_PATTERNS "*.h=awk -f ${CMAKE_SOURCE_DIR}/cmake/doc_comments.awk")
set(DOXYGEN_EXAMPLE_PATH ${CMAKE_SOURCE_DIR}/examples)
set(DOXYGEN_IMAGE_PATH ${VORLATH_DOC_PICTURES_DIR})
set(DOXYGEN_EXCLUDE_SYMBOLS vorlath::detail)

set(VORLATH_DOC_INPUTS ${CMAKE_BINARY_DIR}/include/vorlath/vorlath.h)
foreach(header ${VORLATH_PUBLIC_HEADERS})
  list(APPEND VORLATH_DOC_INPUTS ${CMAKE_SOURCE_DIR}/${header})
endforeach()
file(GLOB VORLATH_MANUAL_PAGES CONFIGURE_DEPENDS ${VORLATH_MANUAL_DIR}/*.md
  ${VORLATH_MANUAL_DIR}/*.dox)
list(APPEND VORLATH_DOC_INPUTS ${VORLATH_MANUAL_PAGES})
doxygen_add_docs(docs ${VORLATH_DOC_INPUTS}
  COMMENT "Writing the manual into ${VORLATH_DOCS_DIR}/html")
# Doxygen adds to the folder and never empties it: the site is written afresh each time,
# so that no page of an earlier build stays behind to be installed.
add_custom_target(docs_fresh_site COMMAND ${CMAKE_COMMAND} -E rm -rf ${VORLATH_DOCS_DIR}/html)
add_dependencies(docs docs_fresh_site)

# ---- installed --------------------------------------------------------------------------
# Once built, the site goes with the package libvorlath-doc (`cmake --install` installs it
# too), without the files Doxygen keeps only to speed up its next run.
install(DIRECTORY ${VORLATH_DOCS_DIR}/html/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libvorlath-doc/html COMPONENT doc OPTIONAL
  PATTERN "*.md5" EXCLUDE PATTERN "*.map" EXCLUDE)
# Registered with doc-base, so that documentation browsers list it: the file names the
# pages where they are installed, so it is written at install time under the prefix.
install(CODE "
  if(EXISTS \"${VORLATH_DOCS_DIR}/html/index.html\")
    set(share \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}\")
    set(html \"\${share}/doc/libvorlath-doc/html\")
    file(WRITE \"\$ENV{DESTDIR}\${share}/doc-base/libvorlath-doc\"
\"Document: libvorlath-doc
Title: Vorlath engine manual
Author: Vorlath maintainers
Abstract: The manual of the Vorlath 2D game engine: guides to each feature with
 example programs, and the reference of the public headers.
Section: Programming

Format: HTML
Index: \${html}/index.html
Files: \${html}/*.html
\")
  endif()" COMPONENT doc)

# ---- the completeness check -------------------------------------------------------------
# The same configuration with every warning an error, without the pictures (the docs
# target makes them) and without writing pages.
if(BUILD_TESTING)
  add_test(NAME docs_reference
    COMMAND ${CMAKE_COMMAND} -DDOXYGEN=${DOXYGEN_EXECUTABLE}
            -DDOXYFILE=${CMAKE_BINARY_DIR}/Doxyfile.docs -DWORK=${VORLATH_DOCS_DIR}/check
            -P ${CMAKE_SOURCE_DIR}/cmake/docs_check.cmake)
  set_tests_properties(docs_reference PROPERTIES LABELS docs TIMEOUT 300)
endif()

# ---- the examples' pictures -------------------------------------------------------------
# Each example, its window title, and the input it gets before its picture is taken.
set(VORLATH_DOC_PICTURES
  "hello_window|Hello, window|wait:0.3"
  "sprites|Sprites|move:0.7,0.35|wait:0.3"
  "animation|Animation|wait:1.2"
  "physics|Physics|wait:2.5"
  "platformer|Platformer|wait:1"
  "audio|Sounds and voices|key:1|wait:0.3"
  "music|Music, groups and fades|wait:0.5"
  "bindings|Bindings|key:Right|key:Right|wait:0.3"
  "controller|Controller|wait:0.5"
  "pause_menu|Pause menu|key:Escape|wait:0.5"
  "slider|Sliders|wait:0.3"
  "pixel_art|Pixel art|move:0.6,0.3|wait:0.3"
  "text|Text|wait:0.5"
  "particles|Particles|click:0.5,0.6|wait:1.3"
  "fps|FPS readout|wait:1.5"
  "replay|Replays and captures|click:0.3,0.5|click:0.6,0.7|click:0.8,0.4|wait:0.5")
set(VORLATH_DOC_PICTURE_FILES "")
if(TARGET screenshot AND VORLATH_EXAMPLES)
  foreach(entry ${VORLATH_DOC_PICTURES})
    string(REPLACE "|" ";" fields "${entry}")
    list(POP_FRONT fields name title)
    if(NOT TARGET example_${name})
      continue()
    endif()
    set(picture ${VORLATH_DOC_PICTURES_DIR}/example_${name}.png)
    add_custom_command(OUTPUT ${picture}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${VORLATH_DOC_PICTURES_DIR}
      COMMAND screenshot --example ${picture} ${VORLATH_RUN_DIR} $<TARGET_FILE:example_${name}>
              ${title} ${fields}
      DEPENDS screenshot example_${name} ${CMAKE_SOURCE_DIR}/examples/${name}.cpp
      COMMENT "Running example_${name} under Xvfb for its picture in the manual"
      VERBATIM)
    list(APPEND VORLATH_DOC_PICTURE_FILES ${picture})
  endforeach()
  add_custom_target(doc_pictures DEPENDS ${VORLATH_DOC_PICTURE_FILES} assets)
  add_dependencies(docs doc_pictures)
else()
  message(STATUS "Vorlath: the manual's example pictures skipped: they need the tests and "
                 "the examples built")
  return()
endif()

# ---- the built site, checked in a browser ---------------------------------------------------
# docs_build builds the manual (once, for the tests that need it: docs_site and the Debian
# package test); docs_site follows every link of every page (Python 3) and opens the index,
# a subsystem page, a function found through the search box and an example's page in
# headless Chromium, failing on a broken link, a JavaScript error or a missing picture.
# Its screenshots go to build/docs/browser. Not in the sanitizer build, which runs the
# tests only.
if(NOT BUILD_TESTING OR VORLATH_SANITIZE)
  return()
endif()
add_test(NAME docs_build
  COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target docs)
# The site is written afresh: never while the package tests install it (lock vorlath_system).
set_tests_properties(docs_build PROPERTIES LABELS docs FIXTURES_SETUP vorlath_docs
  RESOURCE_LOCK vorlath_system TIMEOUT 900 COST 1000)
find_package(Python3 QUIET COMPONENTS Interpreter)
find_program(VORLATH_CHROMIUM NAMES chromium chromium-browser)
if(NOT Python3_Interpreter_FOUND)
  message(STATUS "Vorlath: the manual's link and browser check (docs_site) skipped: "
                 "Python 3 not found (install python3)")
  return()
endif()
set(VORLATH_SITE_CHECK ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/docs/site_check.py
  ${VORLATH_DOCS_DIR}/html ${VORLATH_DOCS_DIR}/browser)
if(VORLATH_CHROMIUM)
  list(APPEND VORLATH_SITE_CHECK ${VORLATH_CHROMIUM})
else()
  message(STATUS "Vorlath: the manual's pages in a browser (docs_site checks links only) "
                 "skipped: Chromium not found (install chromium)")
endif()
add_test(NAME docs_site COMMAND ${VORLATH_SITE_CHECK})
set_tests_properties(docs_site PROPERTIES LABELS docs FIXTURES_REQUIRED vorlath_docs
  TIMEOUT 600)
