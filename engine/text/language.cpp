// The language the texts are shown in: which catalogues exist, which one the system or the
// player asks for, and glibc's gettext made to follow the choice while the program runs.
//
// glibc reads the language list from LANGUAGE on every lookup, but only while the
// messages locale is not "C": the messages locale is set once from the environment, or
// to "C.UTF-8" where that locale is not installed, and LANGUAGE then names the language
// found. The numbers the files hold keep the "C" locale (LC_NUMERIC is never touched).
#include "engine/text/language.h"

#include <libintl.h>
#include <sys/stat.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/engine_internal.h"
#include "engine/text/language_internal.h"

// glibc's counter of catalogue changes: raised, every cached translation is looked up again.
extern "C" int _nl_msg_cat_cntr;

#ifndef VORLATH_LOCALE_DIR
#define VORLATH_LOCALE_DIR "/usr/share/locale"
#endif

using namespace vorlath;

namespace {

constexpr const char* kDefaultFolder = "locale";
constexpr size_t kMaxCodeLength = 31;

// Everything the choice holds; main thread only.
struct LanguageState {
  std::string game_domain;        // none until the game names one
  std::string game_folder_asked;  // as the game named it
  std::string chosen;             // "" follows the system
  std::string current = "en";
  bool environment_kept = false;  // the system's LANGUAGE read before it is set here
  bool had_language = false;
  std::string system_language;    // the LANGUAGE the program was started with
  bool messages_locale_set = false;
  bool started = false;           // engine_init has looked the language up
  std::vector<std::pair<LanguageListener, void*>> listeners;
  LanguageName offered[6] = {{"", "System"},     {"en", "English"}, {"de", "Deutsch"},
                             {"fr", "Français"}, {"ru", "Русский"}, {"ar", "العربية"}};
};
LanguageState state;

bool is_folder(const std::string& path) {
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool is_file(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The folders a locale folder named by a game may stand for, in the order they are tried:
// a relative one beside the program, then in the working directory; then where an
// installed game's catalogues lie (share/locale of the prefix the program is installed
// under, lib/games/<game>/ being its folder), the folder this engine was built to install
// into, and the system's.
std::vector<std::string> folder_candidates(const std::string& asked) {
  const std::string folder = asked.empty() ? kDefaultFolder : asked;
  std::vector<std::string> folders;
  if (folder[0] == '/') {
    folders.push_back(folder);
  } else {
    if (char* beside = engine_path_beside_program(folder.c_str())) {
      folders.push_back(beside);
      free(beside);
    }
    // gettext keeps the folder's name: an absolute one stays right if the game changes folder.
    if (char* here = realpath(folder.c_str(), nullptr)) {
      folders.push_back(here);
      free(here);
    }
    if (char* installed = engine_path_beside_program("../../../share/locale")) {
      folders.push_back(installed);
      free(installed);
    }
  }
  for (const char* system : {VORLATH_LOCALE_DIR, "/usr/local/share/locale", "/usr/share/locale"})
    folders.push_back(system);
  std::erase_if(folders, [](const std::string& path) { return !is_folder(path); });
  return folders;
}

bool has_catalogue(const std::string& folder, const std::string& code, const std::string& domain) {
  return !domain.empty() && is_file(folder + "/" + code + "/LC_MESSAGES/" + domain + ".mo");
}

// The folder that holds a domain's catalogue of `code`; else the first there is.
std::string folder_of(const std::string& asked, const std::string& domain,
                      const std::string& code) {
  const std::vector<std::string> folders = folder_candidates(asked);
  for (const std::string& folder : folders) {
    if (has_catalogue(folder, code, domain)) return folder;
  }
  return folders.empty() ? std::string(VORLATH_LOCALE_DIR) : folders.front();
}

std::string engine_folder(const std::string& code) {
  return folder_of("", kEngineTextDomain, code);
}
std::string game_folder(const std::string& code) {
  return folder_of(state.game_folder_asked, state.game_domain, code);
}

// Whether an entry of a language list means the texts as written.
bool means_english(const std::string& entry) {
  return entry == "C" || entry == "POSIX" || entry.rfind("C.", 0) == 0 || entry == "en" ||
         entry.rfind("en_", 0) == 0 || entry.rfind("en.", 0) == 0 || entry.rfind("en@", 0) == 0;
}

// The codes gettext tries for a locale name, most specific first: "de_DE.UTF-8" gives
// "de_DE" and "de".
std::vector<std::string> candidates(const std::string& entry) {
  std::string base = entry.substr(0, entry.find_first_of(".@"));
  std::vector<std::string> codes;
  if (!base.empty()) codes.push_back(base);
  const size_t underscore = base.find('_');
  if (underscore != std::string::npos && underscore > 0)
    codes.push_back(base.substr(0, underscore));
  return codes;
}

void keep_environment() {
  if (state.environment_kept) return;
  state.environment_kept = true;
  const char* language = getenv("LANGUAGE");
  state.had_language = language != nullptr;
  state.system_language = language ? language : "";
}

// The system's language list as gettext reads it: the first of LC_ALL, LC_MESSAGES and
// LANG names the locale; LANGUAGE, a list separated by colons, comes before it unless
// that locale is plainly "C".
std::vector<std::string> system_languages() {
  keep_environment();
  std::string locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = getenv(name);
    if (value && *value) {
      locale = value;
      break;
    }
  }
  std::vector<std::string> list;
  if (!state.system_language.empty() && locale != "C" && locale != "POSIX") {
    size_t start = 0;
    while (start <= state.system_language.size()) {
      size_t end = state.system_language.find(':', start);
      if (end == std::string::npos) end = state.system_language.size();
      if (end > start) list.push_back(state.system_language.substr(start, end - start));
      start = end + 1;
    }
  }
  if (!locale.empty()) list.push_back(locale);
  return list;
}

// The language shown for the choice: the first of its list with a catalogue of the engine
// or the game, or English where the list names it; English too when nothing else is found,
// said in one line when the first language asked for was another.
std::string resolve() {
  std::vector<std::string> wanted;
  if (!state.chosen.empty()) {
    wanted.push_back(state.chosen);
  } else if (!platform().plays_back) {  // a replay never depends on the machine's language
    wanted = system_languages();
  }
  for (const std::string& entry : wanted) {
    if (!language_code_valid(entry.c_str())) continue;
    if (means_english(entry)) break;
    for (const std::string& code : candidates(entry)) {
      const std::string engine_dir = engine_folder(code), game_dir = game_folder(code);
      if (has_catalogue(engine_dir, code, kEngineTextDomain) ||
          has_catalogue(game_dir, code, state.game_domain))
        return code;
    }
  }
  // Said once for a language, however often the texts are looked up again.
  static std::string said;
  if (!wanted.empty() && !means_english(wanted.front()) && said != wanted.front()) {
    said = wanted.front();
    fprintf(stderr, "language: no catalogue for \"%s\" (looked in %s); the texts stay in "
                    "English\n", wanted.front().c_str(), engine_folder(wanted.front()).c_str());
  }
  return "en";
}

// Makes glibc's gettext look texts up in `code` from now on.
void follow(const std::string& code) {
  keep_environment();
  if (!state.messages_locale_set) {
    state.messages_locale_set = true;
    const char* messages = setlocale(LC_MESSAGES, "");
    if (!messages || strcmp(messages, "C") == 0 || strcmp(messages, "POSIX") == 0)
      setlocale(LC_MESSAGES, "C.UTF-8");
  }
  bindtextdomain(kEngineTextDomain, engine_folder(code).c_str());
  bind_textdomain_codeset(kEngineTextDomain, "UTF-8");
  if (!state.game_domain.empty()) {
    bindtextdomain(state.game_domain.c_str(), game_folder(code).c_str());
    bind_textdomain_codeset(state.game_domain.c_str(), "UTF-8");
    textdomain(state.game_domain.c_str());
  }
  setenv("LANGUAGE", code.c_str(), 1);
  ++_nl_msg_cat_cntr;
}

}  // namespace

bool vorlath::language_code_valid(const char* code) {
  if (!code) return false;
  const size_t n = strlen(code);
  if (n == 0 || n > kMaxCodeLength || code[0] == '.' || code[0] == '-') return false;
  return std::all_of(code, code + n, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '.' || c == '@' || c == '-';
  });
}

const char* vorlath::engine_text(const char* msgid) {
  // The empty text would give the catalogue's header.
  if (state.current == "en" || !msgid || !*msgid) return msgid;
  return dgettext(kEngineTextDomain, msgid);
}

const char* vorlath::engine_text_in(const char* context, const char* msgid) {
  if (state.current == "en" || !msgid || !*msgid) return msgid;
  // gettext keeps a text with a context as the context, EOT (4) and the text.
  const std::string key = std::string(context) + '\004' + msgid;
  const char* shown = dgettext(kEngineTextDomain, key.c_str());
  return shown == key.c_str() ? msgid : shown;
}

const char* vorlath::engine_text_plural(const char* singular, const char* plural,
                                        unsigned long n) {
  if (state.current == "en") return n == 1 ? singular : plural;
  return dngettext(kEngineTextDomain, singular, plural, n);
}

void vorlath::language_set_chosen_quietly(const char* code) {
  state.chosen = code && language_code_valid(code) ? code : "";
}

void vorlath::language_apply(bool tell) {
  state.started = true;
  state.current = resolve();
  follow(state.current);
  state.offered[0].name = engine_text("System");
  if (!tell) return;
  // A listener may add or remove listeners: it is told from a copy.
  const auto listeners = state.listeners;
  for (const auto& [listener, context] : listeners) listener(context);
}

void vorlath::language_reset(void) {
  state.chosen.clear();
  state.listeners.clear();
  state.current = "en";
  state.started = false;
  state.offered[0].name = "System";
  if (state.environment_kept) {
    // The environment as the program found it, for children and another start-up.
    if (state.had_language)
      setenv("LANGUAGE", state.system_language.c_str(), 1);
    else
      unsetenv("LANGUAGE");
    ++_nl_msg_cat_cntr;
    state.environment_kept = false;
  }
}

std::string vorlath::language_engine_folder(void) { return engine_folder(state.current); }

void language_set_text_domain(const char* domain, const char* folder) {
  state.game_domain = domain && language_code_valid(domain) ? domain : "";
  state.game_folder_asked = folder ? folder : "";
  // Before engine_init the language is looked up there, once the settings (and, in a
  // replay, the recording) have said which.
  if (state.started) language_apply(true);
}

void language_choose(const char* code) {
  if (code && *code && !language_code_valid(code)) {
    fprintf(stderr, "language: \"%s\" is not a language code; the language stays as it was\n",
            code);
    return;
  }
  state.chosen = code ? code : "";
  language_apply(true);
}

const char* language_chosen(void) { return state.chosen.c_str(); }

const char* language_current(void) { return state.current.c_str(); }

bool language_right_to_left(void) {
  const std::string& c = state.current;
  for (const char* rtl : {"ar", "he", "fa", "ur", "yi", "ps", "sd", "ug", "dv"}) {
    if (c == rtl || (c.rfind(rtl, 0) == 0 && c.size() > 2 && c[2] == '_')) return true;
  }
  return false;
}

const LanguageName* language_offered(uint32_t* count) {
  if (count) *count = static_cast<uint32_t>(std::size(state.offered));
  return state.offered;
}

void language_add_listener(LanguageListener listener, void* context) {
  if (!listener) return;
  const auto entry = std::make_pair(listener, context);
  if (std::find(state.listeners.begin(), state.listeners.end(), entry) == state.listeners.end())
    state.listeners.push_back(entry);
}

void language_remove_listener(LanguageListener listener, void* context) {
  std::erase(state.listeners, std::make_pair(listener, context));
}
