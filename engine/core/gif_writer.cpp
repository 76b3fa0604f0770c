// GIF encoding through giflib's encoder; each frame's colour table comes from the
// quantiser, and frames are stored as the rectangle that changed, drawn over the last.
#include "engine/core/gif_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "engine/core/palette.h"

#ifdef VORLATH_HAVE_GIF
#include <gif_lib.h>

// The state of one GIF being written. `shown` is the picture all frames so far compose, and it
// starts black. `first` makes the next frame cover the whole canvas. `part` and `indices` are
// buffers reused by every frame.
struct vorlath::GifWriter {
  GifFileType* file = nullptr;
  FILE* stream = nullptr;
  bool stream_failed = false;
  int w = 0, h = 0;
  std::vector<uint32_t> shown;  // the picture the frames so far make
  bool first = true;
  Quantiser quantiser;
  std::vector<uint32_t> part;
  std::vector<uint8_t> indices;
};

namespace {

// The output callback giflib calls, with the writer as its user data. After the first short write
// it sets `stream_failed`, and every later call writes nothing and returns 0.
int write_to_stream(GifFileType* file, const GifByteType* bytes, int size) {
  GifWriter* gif = static_cast<GifWriter*>(file->UserData);
  if (gif->stream_failed) return 0;
  const size_t n = fwrite(bytes, 1, static_cast<size_t>(size), gif->stream);
  if (n != static_cast<size_t>(size)) gif->stream_failed = true;
  return static_cast<int>(n);
}

// Blames the stream when a write came up short or the FILE has its error flag set, using errno's
// text. Otherwise it uses giflib's text for `code`. It always returns false so that callers can
// return it directly.
bool fail(GifWriter* gif, int code, std::string* error) {
  if (gif->stream_failed || ferror(gif->stream)) {
    *error = std::string("cannot write: ") + (errno ? strerror(errno) : "write error");
  } else {
    const char* text = GifErrorString(code);
    *error = std::string("cannot encode: ") + (text ? text : "error");
  }
  return false;
}

// The smallest rectangle holding every pixel that differs from what is shown; a frame
// with no change stores its top left pixel.
void changed_part(const GifWriter& gif, const uint32_t* pixels, int* x0, int* y0, int* x1,
                  int* y1) {
  *x0 = gif.w, *y0 = gif.h, *x1 = -1, *y1 = -1;
  // The first frame stores the whole canvas, so every pixel is painted before later rectangles are
  // drawn over it.
  if (gif.first) {
    *x0 = 0, *y0 = 0, *x1 = gif.w - 1, *y1 = gif.h - 1;
    return;
  }
  for (int y = 0; y < gif.h; ++y) {
    const uint32_t* row = pixels + static_cast<size_t>(y) * gif.w;
    const uint32_t* old = gif.shown.data() + static_cast<size_t>(y) * gif.w;
    int left = 0;
    while (left < gif.w && ((row[left] ^ old[left]) & 0xFFFFFF) == 0) ++left;
    if (left == gif.w) continue;
    // The right-hand scan needs no bound: it stops at `left` at the latest, which differs.
    int right = gif.w - 1;
    while (((row[right] ^ old[right]) & 0xFFFFFF) == 0) --right;
    *x0 = std::min(*x0, left);
    *x1 = std::max(*x1, right);
    *y0 = std::min(*y0, y);
    *y1 = y;
  }
  // No pixel changed: the frame is a 1 by 1 rectangle at the top left, repeating what is already
  // shown there.
  if (*x1 < 0) *x0 = 0, *y0 = 0, *x1 = 0, *y1 = 0;
}

}  // namespace

bool vorlath::gif_writer_available(void) { return true; }

GifWriter* vorlath::gif_writer_create(FILE* stream, int w, int h, std::string* error) {
  GifWriter* gif = new GifWriter;
  gif->stream = stream;
  gif->w = w;
  gif->h = h;
  int code = 0;
  // The writer goes in as giflib's user data, where write_to_stream finds its stream.
  gif->file = EGifOpen(gif, write_to_stream, &code);
  if (!gif->file) {
    fail(gif, code, error);
    delete gif;
    return nullptr;
  }
  EGifSetGifVersion(gif->file, true);
  static const uint8_t kLoop[3] = {1, 0, 0};  // sub-block 1: loop count 0, for ever
  // Colour resolution 8, background 0 and no global colour table: every frame carries its own
  // local table. The application extension makes the animation loop.
  if (EGifPutScreenDesc(gif->file, w, h, 8, 0, nullptr) == GIF_ERROR ||
      EGifPutExtensionLeader(gif->file, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(gif->file, 11, "NETSCAPE2.0") == GIF_ERROR ||
      EGifPutExtensionBlock(gif->file, 3, kLoop) == GIF_ERROR ||
      EGifPutExtensionTrailer(gif->file) == GIF_ERROR) {
    fail(gif, gif->file->Error, error);
    // With finish false, closing writes nothing more. `error` keeps the reason fail gave.
    gif_writer_destroy(gif, false, error);
    return nullptr;
  }
  gif->shown.assign(static_cast<size_t>(w) * h, 0);
  return gif;
}

bool vorlath::gif_writer_add(GifWriter* gif, const uint32_t* pixels, int delay, std::string* error) {
  int x0, y0, x1, y1;
  changed_part(*gif, pixels, &x0, &y0, &x1, &y1);
  // For example, a change spanning x 3 to 5 gives pw = 3.
  const int pw = x1 - x0 + 1, ph = y1 - y0 + 1;
  gif->part.resize(static_cast<size_t>(pw) * ph);
  for (int y = 0; y < ph; ++y) {
    const uint32_t* row = pixels + static_cast<size_t>(y0 + y) * gif->w + x0;
    std::copy(row, row + pw, gif->part.data() + static_cast<size_t>(y) * pw);
    // `shown` takes the new pixels before encoding, so it matches the picture even if writing
    // fails afterwards.
    std::copy(row, row + pw, gif->shown.data() + static_cast<size_t>(y0 + y) * gif->w + x0);
  }
  gif->first = false;
  gif->indices.resize(gif->part.size());
  PaletteChoice choice;
  gif->quantiser.choose(gif->part.data(), gif->part.size(), &choice, gif->indices.data());

  // GIF colour tables hold a power of two entries, at least 2. For example, 5 colours give a table
  // of 8, and the unused entries stay black.
  int table = 2;
  while (table < choice.count) table *= 2;
  GifColorType colours[256] = {};
  for (int i = 0; i < choice.count; ++i) {
    colours[i].Red = static_cast<GifByteType>(choice.colours[i] >> 16);
    colours[i].Green = static_cast<GifByteType>(choice.colours[i] >> 8);
    colours[i].Blue = static_cast<GifByteType>(choice.colours[i]);
  }
  ColorMapObject* map = GifMakeMapObject(table, colours);
  if (!map) {
    *error = "out of memory";
    return false;
  }
  GraphicsControlBlock control{};
  // The frame stays on the canvas, so the next rectangle is drawn over it, as `shown` assumes.
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = delay;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const size_t length = EGifGCBToExtension(&control, extension);
  bool ok = EGifPutExtension(gif->file, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length),
                             extension) != GIF_ERROR &&
            EGifPutImageDesc(gif->file, x0, y0, pw, ph, false, map) != GIF_ERROR;
  for (int y = 0; ok && y < ph; ++y)
    ok = EGifPutLine(gif->file, gif->indices.data() + static_cast<size_t>(y) * pw, pw) != GIF_ERROR;
  GifFreeMapObject(map);
  // A short write is caught here too, even when giflib reported success.
  if (!ok || gif->stream_failed) return fail(gif, gif->file->Error, error);
  return true;
}

bool vorlath::gif_writer_destroy(GifWriter* gif, bool finish, std::string* error) {
  // Destroying a null writer succeeds.
  if (!gif) return true;
  bool ok = true;
  int code = 0;
  if (!finish) gif->stream_failed = true;  // nothing more reaches the stream
  // With finish, a failed close, or any earlier short write, returns false with the reason.
  // Without finish, failures are ignored.
  if (EGifCloseFile(gif->file, &code) == GIF_ERROR && finish) ok = fail(gif, code, error);
  if (finish && ok && gif->stream_failed) ok = fail(gif, code, error);
  delete gif;
  return ok;
}

#else

struct vorlath::GifWriter {};

bool vorlath::gif_writer_available(void) { return false; }
// Without giflib, create always fails with a reason, add always returns false and destroy always
// returns true.
GifWriter* vorlath::gif_writer_create(FILE*, int, int, std::string* error) {
  *error = "this build writes no GIF files (it was built without giflib)";
  return nullptr;
}
bool vorlath::gif_writer_add(GifWriter*, const uint32_t*, int, std::string*) { return false; }
bool vorlath::gif_writer_destroy(GifWriter*, bool, std::string*) { return true; }

#endif
