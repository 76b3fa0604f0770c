-- The LÖVE side of particle_bench: a 640 by 480 window without vertical sync, and only
-- the modules the particles need.
function love.conf(t)
  t.identity = "vorlath-particle-bench"
  t.window.title = "particle bench (LOVE)"
  t.window.width = 640
  t.window.height = 480
  t.window.vsync = 0
  t.modules.audio = false
  t.modules.sound = false
  t.modules.joystick = false
  t.modules.physics = false
  t.modules.touch = false
  t.modules.video = false
end
