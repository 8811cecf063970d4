-- Engine variables read and written as plain globals, so that configuration
-- and map scripts can say "name = value". A name that is not an engine
-- variable stays an ordinary global.
local varexists, getvar, setvar = CAPI.varexists, CAPI.getvar, CAPI.setvar

local function isvar(name)
    return type(name) == "string" and varexists(name)
end

setmetatable(_G, {
    __index = function(_, name)
        if isvar(name) then return getvar(name) end
    end,
    __newindex = function(globals, name, value)
        if not isvar(name) then
            rawset(globals, name, value)
            return
        end
        if type(value) == "boolean" then value = value and 1 or 0 end
        setvar(name, value)
    end
})
