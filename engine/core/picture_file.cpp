// Read-back through SDL_RenderReadPixels (or for a screenshot straight from the GL
// framebuffer of SDL's OpenGL renderers) and PNG files through SDL_image's writer, into a
// temporary file that a link or a rename puts in place.
#include "engine/core/picture_file.h"

#include <SDL_image.h>
#include <SDL_opengl.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

bool vorlath::picture_read_back(SDL_Renderer* renderer, Picture* picture) {
  picture->w = picture->h = 0;
  int w = 0, h = 0;
  if (!renderer || SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w <= 0 || h <= 0) {
    picture->pixels.clear();
    return false;
  }
  picture->pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB888, picture->pixels.data(),
                           w * 4) != 0) {
    picture->pixels.clear();
    return false;
  }
  picture->w = w;
  picture->h = h;
  return true;
}

namespace {
bool read_gl_framebuffer(SDL_Renderer* renderer, int w, int h, Picture* picture,
                         RawLayout* layout);
}  // namespace

bool vorlath::picture_read_back_raw(SDL_Renderer* renderer, Picture* picture,
                                    RawLayout* layout) {
  picture->w = picture->h = 0;
  *layout = RawLayout{};
  int w = 0, h = 0;
  if (!renderer || SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w <= 0 || h <= 0) {
    picture->pixels.clear();
    return false;
  }
  picture->pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  // Elsewhere SDL's own read-back, in the format SDL's renderers keep their pixels in, which
  // needs no conversion and is 0xRRGGBB with an alpha byte on top.
  if (!read_gl_framebuffer(renderer, w, h, picture, layout) &&
      SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, picture->pixels.data(),
                           w * 4) != 0) {
    picture->pixels.clear();
    return false;
  }
  picture->w = w;
  picture->h = h;
  return true;
}

void vorlath::picture_settle(Picture* picture, RawLayout layout) {
  const size_t w = static_cast<size_t>(picture->w), h = static_cast<size_t>(picture->h);
  uint32_t* pixels = picture->pixels.data();
  if (layout.bottom_up) {
    std::vector<uint32_t> row(w);
    for (size_t top = 0, bottom = h - 1; top < bottom; ++top, --bottom) {
      uint32_t* a = pixels + top * w;
      uint32_t* b = pixels + bottom * w;
      memcpy(row.data(), a, w * 4);
      memcpy(a, b, w * 4);
      memcpy(b, row.data(), w * 4);
    }
  }
  if (layout.red_first) {
    for (size_t i = 0; i < w * h; ++i) {
      const uint32_t p = pixels[i];  // 0xAABBGGRR
      pixels[i] = (p & 0xFF00u) | (p & 0xFFu) << 16 | (p >> 16 & 0xFFu);
    }
  } else {
    for (size_t i = 0; i < w * h; ++i) pixels[i] &= 0xFFFFFFu;  // as SDL's RGB888 gives it
  }
}

namespace {

// glReadPixels and the pack state it depends on, looked up in the renderer's context.
struct ReadApi {
  void(APIENTRY* ReadPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
  void(APIENTRY* PixelStorei)(GLenum, GLint);
  void(APIENTRY* GetIntegerv)(GLenum, GLint*);
  GLenum(APIENTRY* GetError)(void);
};

bool load_read_api(ReadApi& gl) {
  gl.ReadPixels = reinterpret_cast<decltype(gl.ReadPixels)>(SDL_GL_GetProcAddress("glReadPixels"));
  gl.PixelStorei = reinterpret_cast<decltype(gl.PixelStorei)>(SDL_GL_GetProcAddress("glPixelStorei"));
  gl.GetIntegerv = reinterpret_cast<decltype(gl.GetIntegerv)>(SDL_GL_GetProcAddress("glGetIntegerv"));
  gl.GetError = reinterpret_cast<decltype(gl.GetError)>(SDL_GL_GetProcAddress("glGetError"));
  return gl.ReadPixels && gl.PixelStorei && gl.GetIntegerv && gl.GetError;
}

// The window's pixels straight from the GL framebuffer of SDL's OpenGL renderers, in the
// order and format SDL itself reads them in before it flips and converts them (0xAARRGGBB
// on OpenGL, bytes R, G, B, A on OpenGL ES 2); false where this does not apply.
bool read_gl_framebuffer(SDL_Renderer* renderer, int w, int h, Picture* picture,
                         RawLayout* layout) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || SDL_GetRenderTarget(renderer))
    return false;
  const bool es = SDL_strcmp(info.name, "opengles2") == 0;
  if (!es && SDL_strcmp(info.name, "opengl") != 0) return false;
  SDL_RenderFlush(renderer);  // SDL's queued draws go out; its context is current
  if (!SDL_GL_GetCurrentContext()) return false;
  ReadApi gl{};
  if (!load_read_api(gl)) return false;
  while (gl.GetError() != GL_NO_ERROR) {
  }
  GLint alignment = 4, row_length = 0, pack_buffer = 0;
  gl.GetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  if (!es) gl.GetIntegerv(GL_PACK_ROW_LENGTH, &row_length);
  if (!es) gl.GetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack_buffer);
  if (pack_buffer != 0) return false;
  gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
  if (!es) gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
  gl.ReadPixels(0, 0, w, h, es ? GL_RGBA : GL_BGRA,
                es ? GL_UNSIGNED_BYTE : GL_UNSIGNED_INT_8_8_8_8_REV, picture->pixels.data());
  const bool ok = gl.GetError() == GL_NO_ERROR;
  gl.PixelStorei(GL_PACK_ALIGNMENT, alignment);
  if (!es) gl.PixelStorei(GL_PACK_ROW_LENGTH, row_length);
  *layout = RawLayout{true, es};
  return ok;
}

// "name.png" with the number n before the extension ("name-2.png"); n = 1 is the name.
std::string numbered(const std::string& path, int n) {
  if (n == 1) return path;
  const size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = path.size();
  return path.substr(0, dot) + "-" + std::to_string(n) + path.substr(dot);
}

std::string reason(const char* what) { return std::string(what) + ": " + strerror(errno); }

// Encodes into the open temporary file; false with the reason when anything fails.
bool encode(const Picture& picture, FILE* stream, bool durable, std::string* error) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint32_t*>(picture.pixels.data()), picture.w, picture.h, 32, picture.w * 4,
      SDL_PIXELFORMAT_RGB888);
  SDL_RWops* out = surface ? SDL_RWFromFP(stream, SDL_FALSE) : nullptr;
  bool ok = out && IMG_SavePNG_RW(surface, out, 0) == 0;
  if (!ok) *error = std::string("cannot encode: ") + SDL_GetError();
  if (out) SDL_RWclose(out);
  SDL_FreeSurface(surface);
  if (ok && (fflush(stream) != 0 || ferror(stream) || (durable && fsync(fileno(stream)) != 0))) {
    *error = reason("cannot write");
    ok = false;
  }
  return ok;
}

// Makes the temporary file "<path>.XXXXXX" and locks it (flock) for as long as the
// returned descriptor stays open, so that the start-up sweep of stale temporaries
// (picture_remove_stale_temporaries) never takes one being written. A file the sweep
// removed between its making and its lock is made again. -1 when none can be made.
int make_locked_temporary(const std::string& path, std::string* temp) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    *temp = path + ".XXXXXX";
    const int fd = mkstemp(temp->data());
    if (fd < 0) return -1;
    struct stat made {}, named {};
    // A file system without locks has no sweep either (it cannot lock what it finds).
    const bool locked = flock(fd, LOCK_EX) == 0 || errno == ENOLCK || errno == EOPNOTSUPP;
    if (locked && fstat(fd, &made) == 0 && stat(temp->c_str(), &named) == 0 &&
        made.st_dev == named.st_dev && made.st_ino == named.st_ino)
      return fd;
    close(fd);
  }
  errno = EEXIST;
  return -1;
}

// Whether a name is a temporary made above for a picture named by `ours`: that name, a
// point and the six letters or digits mkstemp puts in place of "XXXXXX".
bool temporary_name(const char* name, bool (*ours)(const char* name, size_t length)) {
  constexpr size_t kSuffix = 7;  // ".XXXXXX"
  const size_t length = strlen(name);
  if (length <= kSuffix || name[length - kSuffix] != '.') return false;
  for (size_t i = length - kSuffix + 1; i < length; ++i)
    if (!isalnum(static_cast<unsigned char>(name[i]))) return false;
  return ours(name, length - kSuffix);
}

}  // namespace

std::string vorlath::picture_write_png(const Picture& picture, const std::string& path, bool replace,
                              bool durable, std::string* error) {
  if (picture.w <= 0 || picture.h <= 0) {
    *error = "no picture";
    return "";
  }
  std::string temp;
  const int fd = make_locked_temporary(path, &temp);
  if (fd < 0) {
    *error = reason("cannot write");
    return "";
  }
  // The lock stays until the temporary is gone (renamed, linked and removed).
  const int lock = dup(fd);
  FILE* stream = fdopen(fd, "wb");
  if (!stream) {
    *error = reason("cannot write");
    close(fd);
    unlink(temp.c_str());
    if (lock >= 0) close(lock);
    return "";
  }
  bool ok = encode(picture, stream, durable, error);
  if (fclose(stream) != 0 && ok) {
    *error = reason("cannot write");
    ok = false;
  }
  // A plain file's permissions, as fopen would give it.
  const mode_t mask = umask(0);
  umask(mask);
  if (ok) chmod(temp.c_str(), 0666 & ~mask);
  std::string written;
  // Closed on every way out, once the temporary's name is gone.
  struct Unlock {
    int fd;
    ~Unlock() {
      if (fd >= 0) close(fd);
    }
  } unlock{lock};
  if (ok && replace) {
    if (rename(temp.c_str(), path.c_str()) == 0) return path;
    *error = reason("cannot write");
  } else if (ok) {
    // A link never replaces a file: an existing name makes it fail, and the next is tried.
    for (int n = 1; n < 10000 && written.empty(); ++n) {
      const std::string name = numbered(path, n);
      if (link(temp.c_str(), name.c_str()) == 0) {
        written = name;
      } else if ((errno == EPERM || errno == EOPNOTSUPP) && access(name.c_str(), F_OK) != 0) {
        // A file system without links: a rename onto a name seen free just now.
        if (rename(temp.c_str(), name.c_str()) == 0) return name;
        *error = reason("cannot write");
        break;
      } else if (errno != EEXIST) {
        *error = reason("cannot write");
        break;
      }
    }
    if (written.empty() && error->empty()) *error = "every name is taken";
  }
  unlink(temp.c_str());
  return written;
}

int vorlath::picture_remove_stale_temporaries(const char* folder,
                                              bool (*ours)(const char* name, size_t length)) {
  DIR* dir = opendir(folder);
  if (!dir) return 0;
  int removed = 0;
  while (const dirent* entry = readdir(dir)) {
    if (!temporary_name(entry->d_name, ours)) continue;
    const int fd = openat(dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {}, named {};
    // A regular file nobody holds locked (its writer is gone), still under its name.
    if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        fstatat(dirfd(dir), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == opened.st_dev && named.st_ino == opened.st_ino &&
        unlinkat(dirfd(dir), entry->d_name, 0) == 0)
      ++removed;
    close(fd);
  }
  closedir(dir);
  return removed;
}
