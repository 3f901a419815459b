local list = { "one", 2, 3.5, true, false, nil, [[long
string]] }
local function outer(a, ...)
  local count = select('#', ...)
  return function(b)
    return function() return a .. b .. count end
  end
end
return outer(1, 2, 3)(list[1])()
