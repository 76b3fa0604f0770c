// The player's language: the pause menu (Escape) in the language of the desktop, keys 1 to
// 6 choosing System, English, Deutsch, Français, Русский or العربية as the menu's Language
// row does, and a line of the program's own that is written again whenever the language
// changes, with a plural form from ngettext. The program's texts are marked for xgettext;
// with a catalogue of its own (locale/<language>/LC_MESSAGES/example_language.mo beside
// it) they would be translated too. Run it from the run directory, where the engine's
// catalogues are.
#include <libintl.h>
#include <vorlath/vorlath.h>

#include <cstdlib>

namespace {

Sprite* line = nullptr;
unsigned changes = 0;

// The line: which language is shown, and how often it changed.
void write_line(void*) {
  char* text = vorlath::string_format(
      ngettext("Language \"%s\", changed %u time", "Language \"%s\", changed %u times", changes),
      language_current(), changes);
  line->texture = texture_from_text(text, 0xFFFFFFFF);
  free(text);
}

void count_change(void*) {
  ++changes;
  write_line(nullptr);
}

// Keys 1 to 6: the languages the menu offers, in its order.
void choose(Binding* binding) {
  uint32_t count = 0;
  const LanguageName* names = language_offered(&count);
  const uint32_t index = static_cast<uint32_t>(binding->key - '1');
  if (index < count) language_choose(names[index].code);
}

}  // namespace

int main(int, char**) {
  // Set-up: the program's own text domain before the engine, the menu, the line, the keys.
  language_set_text_domain("example_language", "locale");
  engine_init(gettext("Language"));
  menu_build();
  line = sprite_create(nullptr, nullptr);
  sprite_set_rect(line, 0.1, 0.05, 0.8, 0.08);
  line->layer = 10;
  write_line(nullptr);
  language_add_listener(count_change, nullptr);
  for (char key = '1'; key <= '6'; ++key) {
    char name[] = "Language 0";
    name[9] = key;
    binding_register(name, static_cast<uint32_t>(key), 0, 0)->on_press = choose;
  }

  // Loop: the frame step until the window closes or the menu's Exit.
  while (!engine_quit_requested()) engine_frame();

  // Tear-down: the listener and the menu go before the engine does.
  language_remove_listener(count_change, nullptr);
  menu_destroy();
  sprite_destroy(line);
  engine_shutdown();
}
