Speed = 2.5
function lua_Proxy_Init(self)
  local t = {1, 2, 3}
  return t[1] + t[2]
end
local total = lua_Proxy_Init(nil)
error("units: line " .. total)
