// Quads of one texture drawn through SDL's own GL context. SDL's OpenGL renderers send
// every quad as six vertices of eight floats each from client memory; here a quad is
// four corners of four floats in one vertex buffer the engine keeps, drawn by index from a
// fixed index buffer, with the tint and the projection as uniforms. The vertex work the
// GL driver does per quad is a third of SDL's.
//
// SDL caches the GL state it last set (bound texture, program, blend, viewport, scissor,
// array buffers, attribute arrays); every piece changed here is read before and put back
// after, and the texture is bound through SDL_GL_BindTexture so that SDL knows of it. The
// pixels are SDL's: the same triangles, the same corners, the same projection matrix,
// the same sampling and the same texel times colour product as SDL's shaders.
#include "engine/core/gl_quads.h"

#include <SDL_opengl.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vorlath {
namespace {

// The GL entry points used, looked up in the renderer's context.
struct GlApi {
  PFNGLGENBUFFERSPROC GenBuffers;
  PFNGLBINDBUFFERPROC BindBuffer;
  PFNGLBUFFERDATAPROC BufferData;
  PFNGLCREATESHADERPROC CreateShader;
  PFNGLSHADERSOURCEPROC ShaderSource;
  PFNGLCOMPILESHADERPROC CompileShader;
  PFNGLGETSHADERIVPROC GetShaderiv;
  PFNGLDELETESHADERPROC DeleteShader;
  PFNGLCREATEPROGRAMPROC CreateProgram;
  PFNGLATTACHSHADERPROC AttachShader;
  PFNGLBINDATTRIBLOCATIONPROC BindAttribLocation;
  PFNGLLINKPROGRAMPROC LinkProgram;
  PFNGLGETPROGRAMIVPROC GetProgramiv;
  PFNGLDELETEPROGRAMPROC DeleteProgram;
  PFNGLISPROGRAMPROC IsProgram;
  PFNGLISBUFFERPROC IsBuffer;
  PFNGLUSEPROGRAMPROC UseProgram;
  PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation;
  PFNGLUNIFORM1IPROC Uniform1i;
  PFNGLUNIFORM4FPROC Uniform4f;
  PFNGLUNIFORMMATRIX4FVPROC UniformMatrix4fv;
  PFNGLENABLEVERTEXATTRIBARRAYPROC EnableVertexAttribArray;
  PFNGLDISABLEVERTEXATTRIBARRAYPROC DisableVertexAttribArray;
  PFNGLGETVERTEXATTRIBIVPROC GetVertexAttribiv;
  PFNGLVERTEXATTRIBPOINTERPROC VertexAttribPointer;
  PFNGLBLENDFUNCSEPARATEPROC BlendFuncSeparate;
  PFNGLBLENDEQUATIONSEPARATEPROC BlendEquationSeparate;
  void(APIENTRY* GetIntegerv)(GLenum, GLint*);
  GLboolean(APIENTRY* IsEnabled)(GLenum);
  void(APIENTRY* Enable)(GLenum);
  void(APIENTRY* Disable)(GLenum);
  void(APIENTRY* Viewport)(GLint, GLint, GLsizei, GLsizei);
  void(APIENTRY* DrawElements)(GLenum, GLsizei, GLenum, const void*);
  GLenum(APIENTRY* GetError)(void);
};

template <typename T>
bool look_up(T& fn, const char* name) {
  fn = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
  return fn != nullptr;
}

bool load_api(GlApi& gl) {
  return look_up(gl.GenBuffers, "glGenBuffers") && look_up(gl.BindBuffer, "glBindBuffer") &&
         look_up(gl.BufferData, "glBufferData") && look_up(gl.CreateShader, "glCreateShader") &&
         look_up(gl.ShaderSource, "glShaderSource") &&
         look_up(gl.CompileShader, "glCompileShader") &&
         look_up(gl.GetShaderiv, "glGetShaderiv") && look_up(gl.DeleteShader, "glDeleteShader") &&
         look_up(gl.CreateProgram, "glCreateProgram") &&
         look_up(gl.AttachShader, "glAttachShader") &&
         look_up(gl.BindAttribLocation, "glBindAttribLocation") &&
         look_up(gl.LinkProgram, "glLinkProgram") && look_up(gl.GetProgramiv, "glGetProgramiv") &&
         look_up(gl.DeleteProgram, "glDeleteProgram") && look_up(gl.IsProgram, "glIsProgram") &&
         look_up(gl.IsBuffer, "glIsBuffer") && look_up(gl.UseProgram, "glUseProgram") &&
         look_up(gl.GetUniformLocation, "glGetUniformLocation") &&
         look_up(gl.Uniform1i, "glUniform1i") && look_up(gl.Uniform4f, "glUniform4f") &&
         look_up(gl.UniformMatrix4fv, "glUniformMatrix4fv") &&
         look_up(gl.EnableVertexAttribArray, "glEnableVertexAttribArray") &&
         look_up(gl.DisableVertexAttribArray, "glDisableVertexAttribArray") &&
         look_up(gl.GetVertexAttribiv, "glGetVertexAttribiv") &&
         look_up(gl.VertexAttribPointer, "glVertexAttribPointer") &&
         look_up(gl.BlendFuncSeparate, "glBlendFuncSeparate") &&
         look_up(gl.BlendEquationSeparate, "glBlendEquationSeparate") &&
         look_up(gl.GetIntegerv, "glGetIntegerv") && look_up(gl.IsEnabled, "glIsEnabled") &&
         look_up(gl.Enable, "glEnable") && look_up(gl.Disable, "glDisable") &&
         look_up(gl.Viewport, "glViewport") && look_up(gl.DrawElements, "glDrawElements") &&
         look_up(gl.GetError, "glGetError");
}

// Where the corners go: the attribute locations of SDL's OpenGL ES 2 renderer for the
// position and the texture coordinates, so that its own arrays there are the ones it
// re-points before every draw anyway.
constexpr GLuint kPositionAttribute = 0;
constexpr GLuint kColourAttribute = 1;
constexpr GLuint kTexcoordAttribute = 2;

// The most quads one draw call takes: their corners are counted by 16-bit indices.
constexpr size_t kQuadsPerDraw = 16384;

// A uniform no program of SDL's has: its presence tells that a program name in a context
// is still one of these.
constexpr const char* kProjectionUniform = "u_vorlath_quads_projection";

// How the fragment shader reads the texture: as it is, or with red and blue exchanged (SDL's
// OpenGL ES 2 renderer keeps ARGB8888 texels as stored and swaps them in its shader); and
// whether it multiplies by the tint (an opaque white tint leaves every texel as it is).
// The tint comes as SDL gives it: floats on OpenGL (a uniform here), bytes per vertex on
// OpenGL ES 2, whose conversion to floats is the driver's own.
enum Shading { kPlain, kPlainTinted, kSwapped, kSwappedTinted, kShadings };

// The resources made in one renderer's context.
struct Resources {
  SDL_Renderer* renderer = nullptr;
  SDL_GLContext context = nullptr;
  bool es = false;        // the OpenGL ES 2 renderer
  bool failed = false;    // could not be made: this renderer draws through SDL
  GlApi gl{};
  GLuint programs[kShadings]{};
  GLint projection_at[kShadings]{}, colour_at[kShadings]{}, texture_at[kShadings]{};
  GLuint vertices = 0, indices = 0, colours = 0;
  std::vector<uint32_t> tint_bytes;  // the tint of every corner, for OpenGL ES 2
  Uint32 native_alpha_format = 0;  // the format SDL gives a texture with alpha it cannot keep
};
Resources resources;

GLuint compile(const GlApi& gl, GLenum kind, const char* source) {
  const GLuint shader = gl.CreateShader(kind);
  if (!shader) return 0;
  gl.ShaderSource(shader, 1, &source, nullptr);
  gl.CompileShader(shader);
  GLint ok = GL_FALSE;
  gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    gl.DeleteShader(shader);
    return 0;
  }
  return shader;
}

GLuint link(Resources& r, Shading shading) {
  const GlApi& gl = r.gl;
  // OpenGL ES 2 gets the precisions SDL's own shaders declare: the driver may work at
  // medium precision, and the colour must be worked out as SDL's is.
  const char* vertex_header = r.es ? "#version 100\n" : "#version 110\n";
  const char* fragment_header = r.es ? "#version 100\n"
                                       "#ifdef GL_FRAGMENT_PRECISION_HIGH\n"
                                       "#define TEXCOORD_PRECISION highp\n"
                                       "#else\n"
                                       "#define TEXCOORD_PRECISION mediump\n"
                                       "#endif\n"
                                       "precision mediump float;\n"
                                       "varying mediump vec4 v_colour;\n"
                                       "varying TEXCOORD_PRECISION vec2 v_texcoord;\n"
                                     : "#version 110\n"
                                       "varying vec4 v_colour;\n"
                                       "varying vec2 v_texcoord;\n";
  const std::string vertex_source = std::string(vertex_header) +
                                    "attribute vec2 a_position;\n"
                                    "attribute vec2 a_texcoord;\n"
                                    "attribute vec4 a_colour;\n"
                                    "uniform mat4 " + kProjectionUniform + ";\n"
                                    "varying vec2 v_texcoord;\n"
                                    "varying vec4 v_colour;\n"
                                    "void main() {\n"
                                    "  v_texcoord = a_texcoord;\n" +
                                    (r.es ? "  v_colour = a_colour;\n" : "") +
                                    "  gl_Position = " + kProjectionUniform +
                                    " * vec4(a_position, 0.0, 1.0);\n"
                                    "}\n";
  const bool swapped = shading == kSwapped || shading == kSwappedTinted;
  const bool tinted = shading == kPlainTinted || shading == kSwappedTinted;
  std::string fragment_source = std::string(fragment_header) +
                                "uniform sampler2D u_texture;\n"
                                "uniform vec4 u_colour;\n"
                                "void main() {\n";
  if (swapped) {
    fragment_source +=
        "  vec4 abgr = texture2D(u_texture, v_texcoord);\n"
        "  gl_FragColor = abgr;\n"
        "  gl_FragColor.r = abgr.b;\n"
        "  gl_FragColor.b = abgr.r;\n";
  } else {
    fragment_source += "  gl_FragColor = texture2D(u_texture, v_texcoord);\n";
  }
  if (tinted) fragment_source += r.es ? "  gl_FragColor *= v_colour;\n" : "  gl_FragColor *= u_colour;\n";
  fragment_source += "}\n";

  const GLuint vs = compile(gl, GL_VERTEX_SHADER, vertex_source.c_str());
  const GLuint fs = compile(gl, GL_FRAGMENT_SHADER, fragment_source.c_str());
  GLuint program = 0;
  if (vs && fs) program = gl.CreateProgram();
  if (program) {
    gl.AttachShader(program, vs);
    gl.AttachShader(program, fs);
    gl.BindAttribLocation(program, kPositionAttribute, "a_position");
    gl.BindAttribLocation(program, kTexcoordAttribute, "a_texcoord");
    gl.BindAttribLocation(program, kColourAttribute, "a_colour");
    gl.LinkProgram(program);
    GLint ok = GL_FALSE;
    gl.GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
      gl.DeleteProgram(program);
      program = 0;
    }
  }
  if (vs) gl.DeleteShader(vs);
  if (fs) gl.DeleteShader(fs);
  if (program) {
    r.projection_at[shading] = gl.GetUniformLocation(program, kProjectionUniform);
    r.colour_at[shading] = gl.GetUniformLocation(program, "u_colour");
    r.texture_at[shading] = gl.GetUniformLocation(program, "u_texture");
  }
  return program;
}

// The format SDL's renderer keeps a texture of an alpha format it cannot keep as it is:
// the first of its formats with alpha, as SDL chooses it.
Uint32 native_alpha_format(const SDL_RendererInfo& info) {
  for (Uint32 i = 0; i < info.num_texture_formats; ++i) {
    const Uint32 f = info.texture_formats[i];
    if (!SDL_ISPIXELFORMAT_FOURCC(f) && SDL_ISPIXELFORMAT_ALPHA(f)) return f;
  }
  return 0;
}

// Saves the GL state the draw changes, and puts it back when it goes.
struct SavedState {
  const GlApi& gl;
  GLint program = 0, array_buffer = 0, element_buffer = 0;
  GLint viewport[4]{};
  GLboolean scissor = GL_FALSE, blend = GL_FALSE;
  GLint src_rgb = 0, dst_rgb = 0, src_alpha = 0, dst_alpha = 0, eq_rgb = 0, eq_alpha = 0;
  GLint position_enabled = 0, colour_enabled = 0, texcoord_enabled = 0;

  explicit SavedState(const GlApi& api) : gl(api) {
    gl.GetIntegerv(GL_CURRENT_PROGRAM, &program);
    gl.GetIntegerv(GL_ARRAY_BUFFER_BINDING, &array_buffer);
    gl.GetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &element_buffer);
    gl.GetIntegerv(GL_VIEWPORT, viewport);
    scissor = gl.IsEnabled(GL_SCISSOR_TEST);
    blend = gl.IsEnabled(GL_BLEND);
    gl.GetIntegerv(GL_BLEND_SRC_RGB, &src_rgb);
    gl.GetIntegerv(GL_BLEND_DST_RGB, &dst_rgb);
    gl.GetIntegerv(GL_BLEND_SRC_ALPHA, &src_alpha);
    gl.GetIntegerv(GL_BLEND_DST_ALPHA, &dst_alpha);
    gl.GetIntegerv(GL_BLEND_EQUATION_RGB, &eq_rgb);
    gl.GetIntegerv(GL_BLEND_EQUATION_ALPHA, &eq_alpha);
    gl.GetVertexAttribiv(kPositionAttribute, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &position_enabled);
    gl.GetVertexAttribiv(kColourAttribute, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &colour_enabled);
    gl.GetVertexAttribiv(kTexcoordAttribute, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &texcoord_enabled);
  }
  ~SavedState() {
    if (!position_enabled) gl.DisableVertexAttribArray(kPositionAttribute);
    if (!texcoord_enabled) gl.DisableVertexAttribArray(kTexcoordAttribute);
    if (colour_enabled)
      gl.EnableVertexAttribArray(kColourAttribute);
    else
      gl.DisableVertexAttribArray(kColourAttribute);
    gl.BindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(array_buffer));
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLuint>(element_buffer));
    gl.UseProgram(static_cast<GLuint>(program));
    gl.Viewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (scissor) gl.Enable(GL_SCISSOR_TEST);
    if (blend)
      gl.Enable(GL_BLEND);
    else
      gl.Disable(GL_BLEND);
    gl.BlendFuncSeparate(static_cast<GLenum>(src_rgb), static_cast<GLenum>(dst_rgb),
                         static_cast<GLenum>(src_alpha), static_cast<GLenum>(dst_alpha));
    gl.BlendEquationSeparate(static_cast<GLenum>(eq_rgb), static_cast<GLenum>(eq_alpha));
  }
};

// Whether the names kept are still ours in the current context (a renderer made anew may
// have the same address, and its context too).
bool still_ours(const Resources& r) {
  const GlApi& gl = r.gl;
  return gl.IsProgram(r.programs[kPlain]) &&
         gl.GetUniformLocation(r.programs[kPlain], kProjectionUniform) >= 0 &&
         gl.IsBuffer(r.vertices) && gl.IsBuffer(r.indices) && gl.IsBuffer(r.colours);
}

// Makes the programs and buffers in the renderer's context (current: its texture is bound).
bool make_resources(Resources& r) {
  GlApi& gl = r.gl;
  if (!load_api(gl)) return false;
  for (int s = 0; s < kShadings; ++s) {
    r.programs[s] = link(r, static_cast<Shading>(s));
    if (!r.programs[s]) return false;
  }
  GLint array_buffer = 0, element_buffer = 0;
  gl.GetIntegerv(GL_ARRAY_BUFFER_BINDING, &array_buffer);
  gl.GetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &element_buffer);
  GLuint names[3] = {0, 0, 0};
  gl.GenBuffers(3, names);
  r.vertices = names[0];
  r.indices = names[1];
  r.colours = names[2];
  std::vector<uint16_t> pattern;
  pattern.reserve(kQuadsPerDraw * 6);
  for (size_t q = 0; q < kQuadsPerDraw; ++q)
    for (int corner : kQuadTriangles) pattern.push_back(static_cast<uint16_t>(q * 4 + corner));
  gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, r.indices);
  gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(pattern.size() * 2),
                pattern.data(), GL_STATIC_DRAW);
  gl.BindBuffer(GL_ARRAY_BUFFER, r.vertices);
  gl.BufferData(GL_ARRAY_BUFFER, 0, nullptr, GL_STREAM_DRAW);
  gl.BindBuffer(GL_ARRAY_BUFFER, r.colours);
  gl.BufferData(GL_ARRAY_BUFFER, 0, nullptr, GL_STREAM_DRAW);
  gl.BindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(array_buffer));
  gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLuint>(element_buffer));
  return gl.GetError() == GL_NO_ERROR && r.vertices && r.indices && r.colours;
}

// The resources of the renderer, made when first needed; null where this path does not
// apply. The renderer's context is current (its texture is bound).
Resources* resources_for(SDL_Renderer* renderer, bool es, const SDL_RendererInfo& info) {
  Resources& r = resources;
  const SDL_GLContext context = SDL_GL_GetCurrentContext();
  if (r.renderer == renderer && r.context == context && !r.failed && still_ours(r)) return &r;
  if (r.renderer == renderer && r.context == context && r.failed) return nullptr;
  // Another renderer, or this one made anew: the old names died with their context.
  r = Resources{};
  r.renderer = renderer;
  r.context = context;
  r.es = es;
  r.native_alpha_format = native_alpha_format(info);
  if (!context || !make_resources(r)) {
    r.failed = true;
    return nullptr;
  }
  return &r;
}

// The blend factors SDL's renderers set for a blend mode; false for a mode made with
// SDL_ComposeCustomBlendMode, which this path leaves to SDL.
struct Blend {
  bool on;
  GLenum src_rgb, dst_rgb, src_alpha, dst_alpha;
};
bool blend_of(SDL_BlendMode mode, Blend& out) {
  switch (mode) {
    case SDL_BLENDMODE_NONE: out = {false, GL_ONE, GL_ZERO, GL_ONE, GL_ZERO}; return true;
    case SDL_BLENDMODE_BLEND:
      out = {true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
      return true;
    case SDL_BLENDMODE_ADD: out = {true, GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE}; return true;
    case SDL_BLENDMODE_MOD: out = {true, GL_ZERO, GL_SRC_COLOR, GL_ZERO, GL_ONE}; return true;
    case SDL_BLENDMODE_MUL:
      out = {true, GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
      return true;
    default: return false;
  }
}

// The size of what the renderer draws into: its target texture, or the window's drawable.
bool output_size(SDL_Renderer* renderer, int& w, int& h) {
  if (SDL_Texture* target = SDL_GetRenderTarget(renderer))
    return SDL_QueryTexture(target, nullptr, nullptr, &w, &h) == 0;
  return SDL_GetRendererOutputSize(renderer, &w, &h) == 0;
}

}  // namespace

bool gl_quads_draw(SDL_Renderer* renderer, SDL_Texture* texture, Colour tint,
                   const QuadCorner* corners, size_t quads) {
  if (quads == 0) return true;
  if (!renderer || !texture) return false;
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return false;
  const bool es = SDL_strcmp(info.name, "opengles2") == 0;
  if (!es && SDL_strcmp(info.name, "opengl") != 0) return false;
  if (resources.renderer == renderer && resources.failed) return false;

  // Only the plain mapping of SDL's pixels onto the output: no scale, viewport or clip.
  float scale_x = 0, scale_y = 0;
  SDL_RenderGetScale(renderer, &scale_x, &scale_y);
  if (scale_x != 1.0f || scale_y != 1.0f || SDL_RenderIsClipEnabled(renderer)) return false;
  int out_w = 0, out_h = 0;
  if (!output_size(renderer, out_w, out_h) || out_w <= 0 || out_h <= 0) return false;
  SDL_Rect viewport;
  SDL_RenderGetViewport(renderer, &viewport);
  if (viewport.x != 0 || viewport.y != 0 || viewport.w != out_w || viewport.h != out_h)
    return false;

  // The texture as SDL keeps it: its format (or the one SDL chose for it) and blend mode.
  Uint32 format = 0;
  if (SDL_QueryTexture(texture, &format, nullptr, nullptr, nullptr) != 0) return false;
  bool native = false;
  for (Uint32 i = 0; i < info.num_texture_formats; ++i) native |= info.texture_formats[i] == format;
  if (!native) {
    if (SDL_ISPIXELFORMAT_FOURCC(format) || !SDL_ISPIXELFORMAT_ALPHA(format)) return false;
    format = native_alpha_format(info);
  }
  if (format != SDL_PIXELFORMAT_ARGB8888 && format != SDL_PIXELFORMAT_ABGR8888) return false;
  SDL_BlendMode mode = SDL_BLENDMODE_NONE;
  Blend blend{};
  if (SDL_GetTextureBlendMode(texture, &mode) != 0 || !blend_of(mode, blend)) return false;

  // SDL's queued draws go out first; then its context is current with the texture bound.
  SDL_RenderFlush(renderer);
  float texture_w = 0, texture_h = 0;
  if (SDL_GL_BindTexture(texture, &texture_w, &texture_h) != 0) return false;
  Resources* r = texture_w == 1.0f && texture_h == 1.0f ? resources_for(renderer, es, info)
                                                         : nullptr;
  if (!r) {
    SDL_GL_UnbindTexture(texture);
    return false;
  }
  const GlApi& gl = r->gl;
  GLint active_unit = 0;
  gl.GetIntegerv(GL_ACTIVE_TEXTURE, &active_unit);
  if (active_unit != GL_TEXTURE0) {
    SDL_GL_UnbindTexture(texture);
    return false;
  }
  {
    SavedState saved(gl);
    const bool swapped = es && format == SDL_PIXELFORMAT_ARGB8888;
    const bool tinted = !(tint.r == 255 && tint.g == 255 && tint.b == 255 && tint.a == 255);
    const Shading shading = swapped ? (tinted ? kSwappedTinted : kSwapped)
                                    : (tinted ? kPlainTinted : kPlain);
    gl.UseProgram(r->programs[shading]);
    // SDL's projection: window pixels, y down, onto the output (upside down for a target).
    const bool target = SDL_GetRenderTarget(renderer) != nullptr;
    const float projection[16] = {2.0f / static_cast<float>(out_w), 0, 0, 0,
                                  0, (target ? 2.0f : -2.0f) / static_cast<float>(out_h), 0, 0,
                                  0, 0, 0, 0,
                                  -1.0f, target ? -1.0f : 1.0f, 0, 1.0f};
    gl.UniformMatrix4fv(r->projection_at[shading], 1, GL_FALSE, projection);
    gl.Uniform1i(r->texture_at[shading], 0);
    const bool colour_array = tinted && r->es;
    if (colour_array) {
      uint32_t bytes = 0;
      const uint8_t rgba[4] = {tint.r, tint.g, tint.b, tint.a};
      memcpy(&bytes, rgba, 4);
      r->tint_bytes.assign(quads * 4, bytes);
      gl.BindBuffer(GL_ARRAY_BUFFER, r->colours);
      gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quads * 4 * 4), r->tint_bytes.data(),
                    GL_STREAM_DRAW);
      gl.EnableVertexAttribArray(kColourAttribute);
    } else if (tinted) {
      constexpr float inv255 = 1.0f / 255.0f;
      gl.Uniform4f(r->colour_at[shading], tint.r * inv255, tint.g * inv255, tint.b * inv255,
                   tint.a * inv255);
    }
    gl.Viewport(0, 0, out_w, out_h);
    gl.Disable(GL_SCISSOR_TEST);
    if (blend.on) {
      gl.Enable(GL_BLEND);
      gl.BlendFuncSeparate(blend.src_rgb, blend.dst_rgb, blend.src_alpha, blend.dst_alpha);
      gl.BlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    } else {
      gl.Disable(GL_BLEND);
    }

    gl.BindBuffer(GL_ARRAY_BUFFER, r->vertices);
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quads * 4 * sizeof(QuadCorner)),
                  corners, GL_STREAM_DRAW);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, r->indices);
    gl.EnableVertexAttribArray(kPositionAttribute);
    gl.EnableVertexAttribArray(kTexcoordAttribute);
    for (size_t first = 0; first < quads; first += kQuadsPerDraw) {
      const size_t count = quads - first < kQuadsPerDraw ? quads - first : kQuadsPerDraw;
      const uintptr_t offset = first * 4 * sizeof(QuadCorner);
      if (colour_array) {
        gl.BindBuffer(GL_ARRAY_BUFFER, r->colours);
        gl.VertexAttribPointer(kColourAttribute, 4, GL_UNSIGNED_BYTE, GL_TRUE, 4,
                               reinterpret_cast<const void*>(first * 4 * 4));
        gl.BindBuffer(GL_ARRAY_BUFFER, r->vertices);
      }
      gl.VertexAttribPointer(kPositionAttribute, 2, GL_FLOAT, GL_FALSE, sizeof(QuadCorner),
                             reinterpret_cast<const void*>(offset));
      gl.VertexAttribPointer(kTexcoordAttribute, 2, GL_FLOAT, GL_FALSE, sizeof(QuadCorner),
                             reinterpret_cast<const void*>(offset + 2 * sizeof(float)));
      gl.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(count * 6), GL_UNSIGNED_SHORT, nullptr);
    }
  }
  SDL_GL_UnbindTexture(texture);
  return true;
}

}  // namespace vorlath
