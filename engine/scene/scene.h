// The scene and resources subsystem: lists, strings, textures, fonts and laid-out text,
// sprites, sheets and animations, sliders, text boxes.
#pragma once
#include "engine/base/colour.h"
#include "engine/base/memory.h"
#include "engine/base/ptrlist.h"
#include "engine/base/rounding.h"
#include "engine/base/strings.h"
#include "engine/scene/animation.h"
#include "engine/scene/particles.h"
#include "engine/scene/font.h"
#include "engine/scene/sheet.h"
#include "engine/scene/slider.h"
#include "engine/scene/sprite.h"
#include "engine/scene/textbox.h"
#include "engine/scene/texture.h"
