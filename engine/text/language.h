// The language a game and the engine speak: GNU gettext catalogues (.mo files) found in a
// locale folder, the system's language by default (LANGUAGE, LC_ALL, LC_MESSAGES, LANG),
// or one the player chose, changed while the game runs.
//
// A game marks its texts with the usual calls of <libintl.h>: gettext("Resume") (often
// spelt _("Resume")), ngettext("%u box", "%u boxes", n) for plural forms, and names its
// text domain once with language_set_text_domain. The engine's own texts (the pause menu,
// its pages, the key bind editor, controller button names) come from the engine's domain,
// "vorlath-engine". English is the texts as written: no catalogue is read for it.
#pragma once
#include <cstdint>

// One language the engine's pages offer: its code and its name in its own language.
struct LanguageName {
  const char* code;  // "" for the system's language, else "en", "de", "fr", "ru", "ar"
  const char* name;  // "System" (in the language shown now), "English", "Deutsch", ...
};

// Told that the language changed, with the context given to language_add_listener.
typedef void (*LanguageListener)(void* context);

// Names the game's text domain (the catalogues' file name without ".mo") and the folder
// that holds <language>/LC_MESSAGES/<domain>.mo (none: "locale"). A relative folder is
// looked for beside the program, then in the working directory; a catalogue found in
// neither is looked for in the installed locale folders (share/locale of the prefix the
// program is installed under, /usr/local/share/locale, /usr/share/locale). Also makes it
// gettext's default domain, so plain gettext() finds its texts. A domain is a valid code
// (letters, digits, "_.@-"); another names none.
// Called before engine_init, the language is looked up there; called after, at once.
void language_set_text_domain(const char* domain, const char* folder);
// Chooses the language (after engine_init, which reads the choice kept in "settings.txt"):
// "" or none follows the system, "en" is English, any other code
// ("de", "pt_BR") the catalogues of that language. A language whose catalogues are missing
// shows English and says so in one line on stderr. Every listener is told at once; the
// choice is kept in "settings.txt". A replay ignores the system's language: "" shows
// English there, so a recording plays back the same everywhere.
void language_choose(const char* code);
// The choice: "" for the system's language, else the code chosen. Valid until the next
// language_choose.
const char* language_chosen(void);
// The language the texts are in now: the code of the catalogues found ("de", "pt_BR"),
// or "en" when the texts are English. Valid until the language changes.
const char* language_current(void);
// Whether the texts read right to left in the language shown now (Arabic).
bool language_right_to_left(void);
// The languages the engine's Language row offers, `*count` of them, the system's first.
// The names stay valid until the language changes (the first is translated).
const LanguageName* language_offered(uint32_t* count);
// Adds a function told after every change of language (the same function and context
// twice: once). The engine's menus listen so; a game relabels its own texts here.
void language_add_listener(LanguageListener listener, void* context);
// Removes a function added with the same context; nothing when it is not there.
void language_remove_listener(LanguageListener listener, void* context);
