# `cmake --build build --target docs` writes the API reference of the public headers as
# HTML into build/docs/html (Doxygen; the target exists only when Doxygen is installed).
find_package(Doxygen QUIET)
if(DOXYGEN_FOUND)
  set(DOXYGEN_PROJECT_NAME Vorlath)
  set(DOXYGEN_PROJECT_BRIEF "Compact 2D game engine on SDL2")
  set(DOXYGEN_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/docs)
  set(DOXYGEN_STRIP_FROM_PATH ${CMAKE_SOURCE_DIR})
  set(DOXYGEN_STRIP_FROM_INC_PATH ${CMAKE_SOURCE_DIR})
  # The headers document each declaration with a plain comment above it.
  set(DOXYGEN_JAVADOC_AUTOBRIEF YES)
  set(DOXYGEN_EXTRACT_ALL YES)
  set(DOXYGEN_GENERATE_LATEX NO)
  set(DOXYGEN_QUIET YES)
  set(DOXYGEN_WARN_IF_UNDOCUMENTED NO)
  # Their plain // comments become documentation comments on the way in.
  set(DOXYGEN_INPUT_FILTER "sed -f ${CMAKE_SOURCE_DIR}/cmake/doc_comments.sed")
  set(VORLATH_DOC_INPUTS ${CMAKE_BINARY_DIR}/include/vorlath/vorlath.h)
  foreach(header ${VORLATH_PUBLIC_HEADERS})
    list(APPEND VORLATH_DOC_INPUTS ${CMAKE_SOURCE_DIR}/${header})
  endforeach()
  doxygen_add_docs(docs ${VORLATH_DOC_INPUTS}
    COMMENT "Writing the API reference into ${CMAKE_BINARY_DIR}/docs/html")
else()
  message(STATUS "Vorlath: API reference (target docs) skipped: Doxygen not found (doxygen)")
endif()
