// Inside the language choice: the engine's own text domain, the settings file's language
// line and the start-up and shutdown steps. Engine, menu and test code only.
#pragma once
#include <string>

#include "engine/text/language.h"

// Marks a text for the catalogues where it is stored, not shown: engine_text translates
// it where it is shown.
#define N_(text) text
// The same for a text whose meaning a context tells (a controller's "Back" beside the
// menu's); engine_text_in translates it.
#define NC_(context, text) text

namespace vorlath {

// The engine's text domain: its catalogues are vorlath-engine.mo.
inline constexpr const char* kEngineTextDomain = "vorlath-engine";

// An engine text in the language shown now (the text itself in English). Valid for the
// whole run (gettext keeps its catalogues loaded).
const char* engine_text(const char* msgid);
// An engine text in a context, as pgettext gives it: the text itself when the catalogue
// does not hold it.
const char* engine_text_in(const char* context, const char* msgid);
// The plural form of an engine text for n, as ngettext gives it.
const char* engine_text_plural(const char* singular, const char* plural, unsigned long n);

// Whether a code may name a language: 1 to 31 letters, digits and "_.@-", so that it can
// neither leave the locale folder nor break the settings file's line.
bool language_code_valid(const char* code);
// Sets the choice as the settings file holds it, without telling anyone (start-up, before
// anything listens): "" for the system's language.
void language_set_chosen_quietly(const char* code);
// Looks the language up again from the choice and makes gettext follow it; tells the
// listeners when `tell` is set.
void language_apply(bool tell);
// Back to the state before start-up: the system's language, no listeners (shutdown).
void language_reset(void);
// The folder the engine's catalogues are read from now (for messages and tests).
std::string language_engine_folder(void);

}  // namespace vorlath
