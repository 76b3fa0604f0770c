# The manual's completeness check (ctest docs_reference): runs Doxygen over the manual's
# configuration with nothing written but its warnings, and fails on any of them, each
# naming the header's file and line ("engine/scene/sprite.h:42: warning: Member x (variable)
# of struct Sprite is not documented."). The examples' pictures are left out: the docs
# target takes them, and the browser test checks that every one is in the site.
# Usage: cmake -DDOXYGEN=doxygen -DDOXYFILE=Doxyfile.docs -DWORK=folder -P docs_check.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(READ ${DOXYFILE} config)
string(APPEND config "
OUTPUT_DIRECTORY = ${WORK}
GENERATE_HTML = NO
GENERATE_XML = NO
IMAGE_PATH =
WARN_LOGFILE = ${WORK}/warnings.txt
WARN_AS_ERROR = NO
QUIET = YES
")
file(WRITE ${WORK}/Doxyfile "${config}")
execute_process(COMMAND ${DOXYGEN} ${WORK}/Doxyfile RESULT_VARIABLE status
  OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "doxygen failed (status ${status}):\n${output}")
endif()
file(STRINGS ${WORK}/warnings.txt lines)
# The filter's own warnings (enumerators) come on Doxygen's stderr.
string(REGEX MATCHALL "[^\n]*: warning: [^\n]*" filter_lines "${output}")
list(APPEND lines ${filter_lines})
list(REMOVE_DUPLICATES lines)
set(faults "")
foreach(line ${lines})
  # Pictures missing here are expected (see above); continuation lines of a warning
  # follow it.
  if(line MATCHES "warning: image file .* is not found")
    continue()
  endif()
  string(APPEND faults "${line}\n")
endforeach()
if(faults)
  # Printed as they are (not wrapped), one warning to a line.
  message(NOTICE "${faults}")
  message(FATAL_ERROR "The manual is not whole: document the declarations above (a // comment "
                      "above each, or after it on its line).")
endif()
message(STATUS "docs_reference: every public declaration is documented")
