// The sheet description reader on any bytes: it refuses with a message, or makes a sheet
// whose every region has an area, lies inside the image and has a name of its own.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/scene/scene.h"
#include "engine/scene/scene_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr int32_t kImageW = 256, kImageH = 128;
  Sheet* sheet = sheet_parse_description(nullptr, kImageW, kImageH,
                                         reinterpret_cast<const char*>(data), size);
  if (!sheet) {
    if (sheet_error()[0] == '\0') abort();  // a refusal always says why
    return 0;
  }
  if (sheet->frame_count == 0 || sheet->frame_count > 4096 || !sheet->names) abort();
  for (uint32_t i = 0; i < sheet->frame_count; ++i) {
    const TextureRegion& r = sheet->frames[i];
    if (r.w <= 0 || r.h <= 0 || r.x < 0 || r.y < 0 || r.x + r.w > kImageW || r.y + r.h > kImageH)
      abort();
    if (sheet_find(sheet, sheet->names[i]) != static_cast<int32_t>(i)) abort();
  }
  sheet_destroy(sheet);
  return 0;
}
