-- What characters do: jump, and, for the own player on a client, start at
-- the map's player start with the name its user chose. Their movement
-- keys reach the engine through the fields of their bodies (core.hooks).
local methods = {}

-- Asks the body to jump; the engine jumps it when it stands on something.
function methods:jump()
    self.jumping = true
end

-- The first player start of the map, by unique id: its place and the way
-- it faces (its first attribute).
local function player_start()
    local found
    for uid, entity in pairs(entity_store.get_all()) do
        if entity._class == "player_start" and (not found or uid < found.uid) then found = entity end
    end
    return found
end

-- Puts the own player where the map starts players; from then on the
-- engine moves it.
function methods:spawn()
    local start = player_start()
    if start then
        self.position = start.position
        self.yaw = start.attr1
    end
    self.velocity = { 0, 0, 0 }
    self.falling = { 0, 0, 0 }
    self:take_chosen_name()
    self.initialized = true
end

-- The name the user chose (player_name) becomes the player's name, asked
-- for once each time the user changes it.
function methods:take_chosen_name()
    local name = CLIENT and engine.get_var("player_name")
    if type(name) ~= "string" or name == "" or name == rawget(self, "_chosen_name") then return end
    rawset(self, "_chosen_name", name)
    if name ~= self._name then self._name = name end
end

for _, name in ipairs({ "character", "player" }) do
    local class = entity_classes.get_class(name)
    for k, f in pairs(methods) do class.methods[k] = f end
end

-- The name a player goes by, saved with the settings; empty keeps the one
-- the server gives.
if CLIENT and not engine.var_exists("player_name") then
    engine.new_var("player_name", engine.VAR_S, "")
end
