// Text for a game: a title in a second font with an outline and a drop shadow, a dialogue
// box with a wrapped, centred paragraph, a line of Arabic shaped and set right to left,
// and a score that changes every frame, drawn from the font's glyph atlas without a new
// texture a frame. Run it from the run directory (it reads the fonts there; the build puts
// DejaVu Serif Bold there as title.ttf, and without it the title uses the game's font).
#include <vorlath/vorlath.h>

#include <cstdio>

namespace {

Font* score_font = nullptr;
double score = 0;

// Places a sprite showing `texture` at its own size, its top-left corner at (x, y).
Sprite* show(Texture* texture, const TextSize& size, double x, double y) {
  Sprite* sprite = sprite_create(texture, nullptr);
  sprite_set_rect(sprite, x, y, size.fraction_w, size.fraction_h);
  return sprite;
}

// The score changes every frame: the glyph atlas draws it as quads of glyphs it already has.
void draw_score(SDL_Window*, SDL_Renderer*) {
  char text[32];
  snprintf(text, sizeof text, "Score %09.0f", score);
  text_draw_cached(score_font, text, 0.04, 0.9, colour_rgba(255, 224, 64, 255));  // yellow
}

}  // namespace

int main(int, char**) {
  // Set-up: the engine, the fonts, the texts.
  engine_init("Text");
  Font* title_font = font_load("title.ttf", 56);
  if (!title_font) title_font = font_load("seguisym.ttf", 56);
  Font* body = font_load("seguisym.ttf", 20);
  score_font = font_load("seguisym.ttf", 24);
  if (!title_font || !body || !score_font) engine_shutdown();

  const TextLayout title_look{.outline_width = 3,
                              .outline_colour = colour_rgba(0, 32, 64, 255),
                              .shadow_x = 4,
                              .shadow_y = 4,
                              .shadow_colour = colour_rgba(0, 0, 0, 144)};
  const TextSize title_size = text_measure(title_font, "The Lost Tower", &title_look);
  const uint32_t gold = colour_rgba(255, 192, 48, 255);
  Sprite* title = show(texture_from_layout(title_font, "The Lost Tower", gold, &title_look),
                       title_size, 0.5 - title_size.fraction_w / 2, 0.06);

  // The dialogue box: a panel, and the paragraph wrapped to its width less a margin.
  Sprite* panel = sprite_create(nullptr, nullptr);
  sprite_set_rect(panel, 0.15, 0.35, 0.7, 0.3);
  panel->fill = Colour{20, 24, 48, 230};
  panel->outline = Colour{200, 200, 255, 255};
  panel->layer = 1;  // behind the text
  int32_t picture_w = 0;
  engine_picture_rect(nullptr, nullptr, &picture_w, nullptr);
  const TextLayout dialogue{.wrap_width = 0.64 * picture_w, .align = TEXT_ALIGN_CENTRE,
                            .line_spacing = 1.2};
  const char* words =
      "The old keeper looks up from his lantern. \"Nobody has climbed the tower in a hundred "
      "years, traveller. The stairs remember every step, and the wind forgets none of them.\"";
  const TextSize words_size = text_measure(body, words, &dialogue);
  const uint32_t white = colour_rgba(255, 255, 255, 255);
  Sprite* paragraph = show(texture_from_layout(body, words, white, &dialogue), words_size,
                           0.5 - words_size.fraction_w / 2, 0.5 - words_size.fraction_h / 2);

  // A line of Arabic: joined letters, read right to left ("welcome to the tower").
  const char* arabic = "\u0645\u0631\u062D\u0628\u0627 \u0628\u0643 \u0641\u064A "
                       "\u0627\u0644\u0628\u0631\u062C";
  const TextSize arabic_size = text_measure(body, arabic, nullptr);
  const uint32_t pale_green = colour_rgba(160, 255, 160, 255);
  Sprite* greeting = show(texture_from_layout(body, arabic, pale_green, nullptr), arabic_size,
                          0.85 - arabic_size.fraction_w, 0.7);

  engine_set_hook_after_sprites(draw_score);

  // Loop: the score climbs every frame.
  while (!engine_quit_requested()) {
    score += engine_frame_delta() * 1234.5;
    engine_frame();
  }

  // Tear-down.
  engine_set_hook_after_sprites(nullptr);
  sprite_destroy(greeting);
  sprite_destroy(paragraph);
  sprite_destroy(panel);
  sprite_destroy(title);
  font_destroy(score_font);
  font_destroy(body);
  font_destroy(title_font);
  engine_shutdown();
}
