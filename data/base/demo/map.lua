-- The demo map's script, written by tools/makedemo (rebuild the map with
-- build/makedemo from the root of the data tree). The client and the
-- server both run it when the map loads.

-- The textures of the map's faces.
CAPI.texturereset()
CAPI.texture('0', 'textures/world/stone.png') -- the sky's slot
CAPI.texture('0', 'textures/world/stone.png') -- walls
CAPI.texture('0', 'textures/world/floor.png') -- floors

-- The sky round the map, and a light water whose fountain shows (map
-- settings that the next map replaces).
if CLIENT then
    CAPI.setvar('skybox', 'textures/sky/day')
    CAPI.setvar('watercolour', 0x3C8CB4)
end

-- Nothing falls until a script sets the gravity.
CAPI.setgravity(200)

-- The server makes the map's logic entities from entities.json beside
-- this script; the clients receive them from the server, and the script
-- library starts each player at the player start.
if SERVER then
    entity_store.load_entities(CAPI.readfile('./entities.json'))
end
