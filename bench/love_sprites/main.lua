-- The LÖVE side of render_bench's OpenGL sprites: the benchmark's sprites of one texture
-- (SCENE/scene.txt, SCENE/texture.rgba) put once into a SpriteBatch, drawn every frame
-- (events, clear, draw, present). After a warm-up it measures FRAMES frames by the
-- process's CPU time, three rounds, then prints one line: the fastest round's CPU ms per
-- frame, and the lit pixels and channel sums of the picture drawn once more into a canvas.
local dir = os.getenv("SCENE")
local frames = tonumber(os.getenv("FRAMES") or "100")
local rounds = 3

local function read_all(path)
  local file = assert(io.open(path, "rb"))
  local bytes = file:read("*a")
  file:close()
  return bytes
end

function love.run()
  local numbers = {}
  for word in read_all(dir .. "/scene.txt"):gmatch("%-?%d+") do numbers[#numbers + 1] = tonumber(word) end
  local w, h, n = numbers[1], numbers[2], numbers[3]
  local data = love.image.newImageData(16, 16, "rgba8", read_all(dir .. "/texture.rgba"))
  local image = love.graphics.newImage(data)
  image:setFilter("nearest", "nearest")
  local batch = love.graphics.newSpriteBatch(image, n, "static")
  for i = 0, n - 1 do
    local x, y, sw, sh = numbers[4 + i * 4], numbers[5 + i * 4], numbers[6 + i * 4], numbers[7 + i * 4]
    batch:add(x, y, 0, sw / 16, sh / 16)
  end

  local function frame(target)
    love.graphics.setCanvas(target)
    love.graphics.origin()
    love.graphics.clear(0, 0, 0, 1)
    love.graphics.setBlendMode("alpha")
    love.graphics.draw(batch)
    love.graphics.setCanvas()
  end

  local done, start, best = 0, 0, nil
  local total = frames * (rounds + 1)  -- the first round warms up
  return function()
    love.event.pump()
    for name in love.event.poll() do
      if name == "quit" then return 0 end
    end
    if done % frames == 0 then
      if done > frames then
        local ms = (os.clock() - start) * 1000 / frames
        if not best or ms < best then best = ms end
      end
      start = os.clock()
    end
    if done == total then
      local canvas = love.graphics.newCanvas(w, h)
      frame(canvas)
      local shot = canvas:newImageData()
      local lit, sr, sg, sb = 0, 0, 0, 0
      shot:mapPixel(function(_, _, r, g, b, a)
        local ir, ig, ib = math.floor(r * 255 + 0.5), math.floor(g * 255 + 0.5), math.floor(b * 255 + 0.5)
        if ir + ig + ib > 0 then lit = lit + 1 end
        sr, sg, sb = sr + ir, sg + ig, sb + ib
        return r, g, b, a
      end)
      print(string.format("peer: %.4f ms %d lit %d %d %d sum", best, lit, sr, sg, sb))
      io.stdout:flush()
      return 0
    end
    frame(nil)
    love.graphics.present()
    done = done + 1
    return nil
  end
end
