// Where files are: the program's own folder, the player's writable folder, and the
// fallback that finds an asset beside the program when the working directory lacks it.
#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "engine/base/strings.h"
#include "engine/core/engine_internal.h"

namespace {

// SDL's answers, asked once: the program's folder never changes while it runs, and loader
// threads may read it at any time, so it is kept until the process ends.
char* program_folder = nullptr;
bool program_folder_asked = false;
char* player_folder = nullptr;  // the last answer of engine_player_folder

}  // namespace

const char* engine_program_folder(void) {
  if (!program_folder_asked) {
    program_folder_asked = true;
    program_folder = SDL_GetBasePath();
  }
  return program_folder ? program_folder : "";
}

const char* engine_player_folder(const char* organisation, const char* game) {
  SDL_free(player_folder);
  player_folder = game && *game ? SDL_GetPrefPath(organisation, game) : nullptr;
  return player_folder ? player_folder : "";
}

char* engine_program_path(const char* name) {
  return string_concat(engine_program_folder(), name ? name : "");
}

char* vorlath::engine_path_beside_program(const char* path) {
  if (!path || !*path || path[0] == '/') return nullptr;
  const char* folder = engine_program_folder();
  if (!*folder) return nullptr;
  return string_concat(folder, path);
}

void vorlath::engine_release_player_folder(void) {
  SDL_free(player_folder);
  player_folder = nullptr;
}
