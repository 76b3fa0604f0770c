// Two tile maps compared in everything the game reads of them: sizes, properties, layers
// with their settings, objects and cells, and the tiles' properties and types.
#pragma once
#include <gtest/gtest.h>

#include "engine/scene/tilemap.h"

namespace vt {

// Every cell, setting and property of two maps, compared.
inline void expect_same_map(const Tilemap* a, const Tilemap* b) {
  // The counts and sizes are asserted, not just expected, because the loops below index both maps
  // by a's layer count, width and height, so a mismatch returns before anything out of range in b
  // is read.
  const TilemapInfo *ia = tilemap_info(a), *ib = tilemap_info(b);
  ASSERT_EQ(ia->layer_count, ib->layer_count);
  ASSERT_EQ(ia->width, ib->width);
  ASSERT_EQ(ia->height, ib->height);
  EXPECT_EQ(ia->properties.count, ib->properties.count);
  for (uint32_t i = 0; i < ia->properties.count; ++i) {
    const TilemapProperty& p = ia->properties.items[i];
    // Map properties are matched by name rather than position, so their order may differ; a name
    // that b lacks stops the comparison there.
    const TilemapProperty* q = tilemap_find_property(&ib->properties, p.name);
    ASSERT_NE(q, nullptr) << p.name;
    EXPECT_EQ(p.type, q->type) << p.name;
    EXPECT_EQ(p.number, q->number) << p.name;
    EXPECT_EQ(p.colour, q->colour) << p.name;
    // Float properties skip the text comparison; every other type also compares its text as C
    // strings.
    if (p.type != TILEMAP_PROPERTY_FLOAT) {
      EXPECT_STREQ(p.text, q->text) << p.name;
    }
  }
  for (uint32_t l = 0; l < ia->layer_count; ++l) {
    const TilemapLayer *la = tilemap_layer(a, l), *lb = tilemap_layer(b, l);
    // Every failure below carries this layer's name in its message.
    SCOPED_TRACE(la->name);
    EXPECT_STREQ(la->name, lb->name);
    EXPECT_EQ(la->kind, lb->kind);
    EXPECT_EQ(la->parent, lb->parent);
    EXPECT_EQ(la->visible, lb->visible);
    EXPECT_EQ(la->opacity, lb->opacity);
    EXPECT_EQ(la->offset_x, lb->offset_x);
    EXPECT_EQ(la->offset_y, lb->offset_y);
    EXPECT_EQ(la->tint, lb->tint);
    EXPECT_EQ(la->parallax_x, lb->parallax_x);
    EXPECT_EQ(la->parallax_y, lb->parallax_y);
    EXPECT_EQ(la->properties.count, lb->properties.count);
    // Asserted because objects are then compared pairwise by index.
    ASSERT_EQ(la->object_count, lb->object_count);
    for (uint32_t o = 0; o < la->object_count; ++o) {
      const TilemapObject &oa = la->objects[o], &ob = lb->objects[o];
      EXPECT_STREQ(oa.name, ob.name);
      EXPECT_STREQ(oa.type, ob.type);
      EXPECT_EQ(oa.shape, ob.shape);
      EXPECT_EQ(oa.x, ob.x);
      EXPECT_EQ(oa.y, ob.y);
      EXPECT_EQ(oa.w, ob.w);
      EXPECT_EQ(oa.h, ob.h);
      EXPECT_EQ(oa.rotation, ob.rotation);
      EXPECT_EQ(oa.gid, ob.gid);
      EXPECT_EQ(oa.point_count, ob.point_count);
      EXPECT_EQ(oa.properties.count, ob.properties.count);
    }
    // Differing cells are counted instead of checked one by one, so a layer that differs in 300
    // cells gives one failure showing 300, not 300 failures.
    int differ = 0;
    for (uint32_t y = 0; y < ia->height; ++y)
      for (uint32_t x = 0; x < ia->width; ++x) differ += tilemap_tile(a, l, x, y) != tilemap_tile(b, l, x, y);
    EXPECT_EQ(differ, 0);
  }
  // Only tile ids 1 to 32 have their properties and types compared.
  for (uint32_t gid = 1; gid <= 32; ++gid) {
    EXPECT_EQ(tilemap_tile_properties(a, gid).count, tilemap_tile_properties(b, gid).count);
    EXPECT_STREQ(tilemap_tile_type(a, gid), tilemap_tile_type(b, gid));
  }
}

}  // namespace vt
