// The scene and resources subsystem: lists, strings, textures, sprites, sheets and
// animations, sliders, text boxes.
#pragma once
#include "engine/scene/colour.h"
#include "engine/scene/ptrlist.h"
#include "engine/scene/slider.h"
#include "engine/scene/sprite.h"
#include "engine/scene/sheet.h"
#include "engine/scene/animation.h"
#include "engine/scene/strings.h"
#include "engine/scene/texture.h"
#include "engine/scene/textbox.h"
