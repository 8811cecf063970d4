-- Script vectors: tables with their components under 1, 2, 3 (and 4), so
-- that the engine reads them by index, and readable and writable as x, y, z
-- (and w) by scripts.
local axes = { x = 1, y = 2, z = 3, w = 4 }
local methods = {}

local function vector_metatable(size)
    local mt = {}
    mt.__index = function(v, k)
        local i = axes[k]
        if i and i <= size then return rawget(v, i) end
        return methods[k]
    end
    mt.__newindex = function(v, k, value)
        local i = axes[k]
        if i and i <= size then rawset(v, i, value) else rawset(v, k, value) end
    end
    mt.__tostring = function(v)
        return "(" .. table.concat(v, ", ", 1, size) .. ")"
    end
    mt.__add = function(a, b) return a:add(b) end
    mt.__sub = function(a, b) return a:sub(b) end
    mt.__eq = function(a, b)
        for i = 1, size do if a[i] ~= b[i] then return false end end
        return true
    end
    return mt
end

local vec3_mt, vec4_mt = vector_metatable(3), vector_metatable(4)

local function make(mt, size, x, ...)
    local values = type(x) == "table" and x or { x, ... }
    local v = {}
    for i = 1, size do v[i] = tonumber(values[i]) or 0 end
    return setmetatable(v, mt)
end

function math.vec3(...) return make(vec3_mt, 3, ...) end
function math.vec4(...) return make(vec4_mt, 4, ...) end

-- Component-wise operations keep the size of the left-hand vector.
local function combine(a, b, f)
    local r = {}
    for i = 1, #a do r[i] = f(a[i], b[i] or 0) end
    return setmetatable(r, getmetatable(a))
end

function methods.add(a, b) return combine(a, b, function(p, q) return p + q end) end
function methods.sub(a, b) return combine(a, b, function(p, q) return p - q end) end
function methods.mul(a, s) return combine(a, a, function(p) return p * s end) end
function methods.copy(a) return combine(a, a, function(p) return p end) end

function methods.magnitude(a)
    local sum = 0
    for i = 1, #a do sum = sum + a[i] * a[i] end
    return math.sqrt(sum)
end
