-- The LÖVE side of render_bench's OpenGL sprites: a window of the benchmark's size (WIDTH
-- by HEIGHT) without vertical sync, and only the modules the sprites need.
function love.conf(t)
  t.identity = "vorlath-render-bench"
  t.window.title = "render bench (LOVE)"
  t.window.width = tonumber(os.getenv("WIDTH") or "1280")
  t.window.height = tonumber(os.getenv("HEIGHT") or "720")
  t.window.vsync = 0
  t.modules.audio = false
  t.modules.sound = false
  t.modules.joystick = false
  t.modules.physics = false
  t.modules.touch = false
  t.modules.video = false
end
