// The pause menu. Placeholder.
#include "menus/menu.h"

void menu_build(void) {}
void menu_destroy(void) {}
void menu_set_pause_prehandler(PausePrehandler) {}
