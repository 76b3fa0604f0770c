// The engine's version, given by the build (the project's version in CMakeLists.txt).
#include "engine/core/engine.h"

#ifndef VORLATH_VERSION
#error "VORLATH_VERSION must be defined by the build"
#endif

const char* engine_version(void) { return VORLATH_VERSION; }
