-- Entity classes by name. A class says which engine side its entities get
-- (its engine kind): "dynamic" (a moving character), "none" (the entity
-- lives only in scripts) or the name of a world entity type (an extent).
--
-- A class's state variables are the data the server keeps in step with
-- every client. They are numbered for the network in the order the class
-- declares them, so that a variable added at the end leaves the numbers of
-- the others as they were. Each variable says who may have it changed when
-- a client asks the server:
--   "server"  nobody: the server's scripts alone set it;
--   "owner"   the client whose player the entity is;
--   "editor"  a player with edit rights (its can_edit);
--   "anyone"  any player in the game.
-- A private variable reaches the owner's client alone.
entity_classes = { classes = {} }

-- World entity type numbers by name, for extents.
entity_classes.world_types = {
    light = 1, mapmodel = 2, playerstart = 3, envmap = 4,
    particles = 5, sound = 6, spotlight = 7
}

local RIGHTS = { server = true, owner = true, editor = true, anyone = true }

-- A variable is declared by its name alone (the class's usual right) or as
-- { name, set_by = right, private = true, check = function }; check takes a
-- decoded value and gives the value to keep, or nil and why not.
local function declare(class, declared, usual)
    if type(declared) == "string" then declared = { declared } end
    local name = declared[1]
    if type(name) ~= "string" then
        error("entity class " .. class._class .. ": a state variable without a name")
    end
    local set_by = declared.set_by or usual
    if not RIGHTS[set_by] then
        error("entity class " .. class._class .. ": no right " .. tostring(set_by) .. " for " .. name)
    end
    if class.variables[name] then
        error("entity class " .. class._class .. ": state variable " .. name .. " declared twice")
    end
    local variable = { name = name, set_by = set_by, private = declared.private or false, check = declared.check }
    class.key_names[#class.key_names + 1] = name
    class.key_ids[name] = #class.key_names
    class.variables[name] = variable
end

-- Registers a class. An extent's kind must be a world entity type name, so
-- that every class the library defines maps to a real type. Defaults are
-- the fields a new entity starts with (a state variable's default is its
-- first value); methods are what its entities answer besides the store's
-- own.
function entity_classes.register(name, mekel_type, defaults, state_variables, methods)
    mekel_type = mekel_type or "none"
    if mekel_type ~= "dynamic" and mekel_type ~= "none" and not entity_classes.world_types[mekel_type] then
        error("entity class " .. tostring(name) .. ": unknown engine kind " .. tostring(mekel_type))
    end
    local class = { _class = name, _mekel_type = mekel_type, defaults = defaults or {},
                    key_names = {}, key_ids = {}, variables = {}, methods = methods or {} }
    -- Map entities are the editors'; a character is its own player's.
    local usual = mekel_type == "dynamic" and "owner" or "editor"
    for _, declared in ipairs(state_variables or {}) do declare(class, declared, usual) end
    entity_classes.classes[name] = class
    return class
end

function entity_classes.get_class(name)
    return entity_classes.classes[name]
end

-- The engine kind of a class (for an extent, its world entity type name);
-- nil for a name that is no class.
function entity_classes.get_mekel_type(name)
    local class = entity_classes.classes[name]
    return class and class._mekel_type
end

-- Whether a class's entities are extents (have a world entity).
function entity_classes.is_extent(class)
    return class ~= nil and class._mekel_type ~= "dynamic" and class._mekel_type ~= "none"
end

-- The network id of a state variable and back; nil for what the class
-- does not have.
function entity_classes.key_to_protocol_id(class_name, key)
    local class = entity_classes.classes[class_name]
    return class and class.key_ids[key]
end

function entity_classes.protocol_id_to_key(class_name, id)
    local class = entity_classes.classes[class_name]
    return class and class.key_names[id]
end

-- Checks of values from the network ------------------------------------------

local checks = {}
entity_classes.checks = checks

-- A position: a list of three numbers, or the editor's text form "[x|y|z]".
function checks.position(value)
    if type(value) == "string" then
        local x, y, z = value:match("^%[([^|]+)|([^|]+)|([^|%]]+)%]$")
        value = { tonumber(x), tonumber(y), tonumber(z) }
    end
    if type(value) ~= "table" then return nil, "a position is a list of three numbers" end
    local x, y, z = value[1] or value.x, value[2] or value.y, value[3] or value.z
    for _, c in ipairs({ x or false, y or false, z or false }) do
        if type(c) ~= "number" or c ~= c or c == math.huge or c == -math.huge then
            return nil, "a position is a list of three numbers"
        end
    end
    return { x, y, z }
end

-- A world entity attribute: a whole number that fits its 16 bits.
function checks.attribute(value)
    if type(value) ~= "number" or value ~= math.floor(value) or value < -32768 or value > 32767 then
        return nil, "an attribute is a whole number from -32768 to 32767"
    end
    return value
end

-- A player's name: a short line of printable characters.
function checks.name(value)
    if type(value) ~= "string" or #value < 1 or #value > 32 or value:find("[%c]") then
        return nil, "a name is 1 to 32 printable characters"
    end
    return value
end

-- A model's name, as the engine takes it (data/models/NAME): letters,
-- digits, '_', '-' and '/', not first, at most 128 characters; an empty
-- name sets no model. A name the engine would refuse is not kept, so
-- that it never reaches the clients.
function checks.model_name(value)
    if type(value) ~= "string" or #value > 128 or value:find("^/") or value:find("[^%w_%-/]") then
        return nil, "a model name is at most 128 letters, digits, '_', '-' and '/', not starting with '/'"
    end
    return value
end

function checks.boolean(value)
    if type(value) ~= "boolean" then return nil, "not true or false" end
    return value
end

-- The classes of the library -------------------------------------------------

-- Where an extent is and its four attributes: the editors place it.
local function extent_variables(own)
    local list = {}
    for i, declared in ipairs(own) do list[i] = declared end
    list[#list + 1] = { "position", check = checks.position }
    for i = 1, 4 do list[#list + 1] = { "attr" .. i, check = checks.attribute } end
    return list
end

-- Markers: a named place or thing a game's scripts hang behaviour on.
entity_classes.register("logic_entity", "none", {}, { "tags" })

-- Characters: moving bodies, drawn with the players' figure unless they
-- choose another model. The server names them and tags them; a player
-- chooses its own look.
entity_classes.register("character", "dynamic", { facing_speed = 120, model_name = "player" },
    { "animation", { "model_name", check = checks.model_name }, { "tags", set_by = "server" },
      { "_name", set_by = "server", check = checks.name } })
-- The players: characters that may be given edit rights, which only the
-- server grants and only their own client hears of. A player names itself.
entity_classes.register("player", "dynamic", { facing_speed = 120, model_name = "player" }, {
    "animation",
    { "can_edit", set_by = "server", private = true, check = checks.boolean },
    { "model_name", check = checks.model_name },
    { "tags", set_by = "server" },
    { "_name", set_by = "owner", check = checks.name },
})

entity_classes.register("static_entity", "mapmodel", {}, extent_variables({ { "model_name", check = checks.model_name }, "tags" }))
entity_classes.register("light", "light", { attr1 = 100, attr2 = 255, attr3 = 255, attr4 = 255 }, extent_variables({ "tags" }))
entity_classes.register("particle_effect", "particles", {}, extent_variables({ "tags" }))
entity_classes.register("ambient_sound", "sound", { attr2 = 100, attr4 = 100 }, extent_variables({ "sound_name", "tags" }))
-- Where players start: the first attribute is the way they face.
entity_classes.register("player_start", "playerstart", {}, extent_variables({ "tags" }))
-- A placed marker.
entity_classes.register("world_marker", "playerstart", {}, extent_variables({ "tags" }))
