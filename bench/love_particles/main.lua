-- The LÖVE side of particle_bench: the same emitter as the engine's side (PARTICLES live
-- particles at once: lifetime 2 s, emitted at PARTICLES / 2 a second from an 80 by 60
-- rectangle in the middle, upwards within 180 degrees at 20 to 80 pixels a second, pulled
-- down at 30 pixels a second squared, three sizes and three colours over the lifetime,
-- an 8 by 8 white picture), stepped by 1/60 s a frame as the engine's side is. After a
-- warm-up it measures FRAMES frames (step, clear, draw, present) by the process's CPU
-- time, then prints one line: CPU ms per frame, live particles, and a summary of the
-- last picture (the share of lit pixels and the mean of each colour channel).
local n = tonumber(os.getenv("PARTICLES") or "10000")
local frames = tonumber(os.getenv("FRAMES") or "120")
local warm_frames = 20
local step = 1 / 60

function love.run()
  local data = love.image.newImageData(8, 8)
  data:mapPixel(function() return 1, 1, 1, 1 end)
  local image = love.graphics.newImage(data)
  image:setFilter("nearest", "nearest")
  local ps = love.graphics.newParticleSystem(image, n)
  ps:setEmissionRate(n / 2)
  ps:setParticleLifetime(2, 2)
  ps:setEmissionArea("uniform", 40, 30)
  ps:setSpeed(20, 80)
  ps:setDirection(-math.pi / 2)
  ps:setSpread(math.pi)
  ps:setLinearAcceleration(0, 30, 0, 30)
  ps:setSizes(0.5, 1.5, 1.0)
  ps:setColors(1, 1, 1, 1, 1, 0.6, 0.2, 0.8, 0.3, 0.1, 0.8, 0.2)
  ps:setPosition(320, 240)
  ps:start()
  for _ = 1, 150 do ps:update(step) end  -- 2.5 s: the population is whole

  local function frame(target)
    ps:update(step)
    love.graphics.setCanvas(target)
    love.graphics.origin()
    love.graphics.clear(0, 0, 0, 1)
    love.graphics.setBlendMode("alpha")
    love.graphics.draw(ps)
    love.graphics.setCanvas()
  end

  local done, start = 0, 0
  return function()
    love.event.pump()
    for name in love.event.poll() do
      if name == "quit" then return 0 end
    end
    if done == warm_frames then start = os.clock() end
    frame(nil)
    love.graphics.present()
    done = done + 1
    if done < warm_frames + frames then return nil end
    local cpu_ms = (os.clock() - start) * 1000 / frames
    -- The last picture, drawn once more into a canvas to be read back.
    local canvas = love.graphics.newCanvas(640, 480)
    frame(canvas)
    local shot = canvas:newImageData()
    local lit, sr, sg, sb = 0, 0, 0, 0
    for y = 0, 479 do
      for x = 0, 639 do
        local r, g, b = shot:getPixel(x, y)
        if r + g + b > 0 then lit = lit + 1 end
        sr, sg, sb = sr + r, sg + g, sb + b
      end
    end
    local all = 640 * 480
    io.write(string.format("love: %.4f ms %d particles %.5f lit %.3f %.3f %.3f mean\n", cpu_ms,
                           ps:getCount(), lit / all, sr * 255 / all, sg * 255 / all,
                           sb * 255 / all))
    io.flush()
    return 0
  end
end
