# Writes the build's identity: the project's version and a hash of the sources that make
# the engine, its menus and the game, so that two builds from different sources never
# call themselves the same, whatever their version says. Run as a script:
#   cmake -DSOURCE_DIR=... -DVERSION=... -DOUTPUT=... -P build_identity.cmake
# The hash covers each file's path below SOURCE_DIR and its bytes, in path order; where the
# tree lies and when it was built do not count.
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/engine/*.cpp ${SOURCE_DIR}/engine/*.h
  ${SOURCE_DIR}/menus/*.cpp ${SOURCE_DIR}/menus/*.h
  ${SOURCE_DIR}/game/*.cpp ${SOURCE_DIR}/game/*.h)
list(SORT sources)
set(hashes "")
foreach(source IN LISTS sources)
  file(SHA256 ${SOURCE_DIR}/${source} hash)
  string(APPEND hashes "${source} ${hash}\n")
endforeach()
string(SHA256 whole "${hashes}")
string(SUBSTRING ${whole} 0 12 short)
set(text "// Made by cmake/build_identity.cmake at build time.
#include \"engine/core/engine_internal.h\"

const char* vorlath::engine_build_identity(void) { return \"${VERSION}-${short}\"; }
")
file(WRITE ${OUTPUT} "${text}")
