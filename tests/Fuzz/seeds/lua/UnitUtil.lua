-- utilities
Vector = {}
Vector.__index = Vector
function Vector.new(x, y, z) return setmetatable({x, y, z}, Vector) end
local v = Vector.new(1, 2)
local w = v[3] + 1
