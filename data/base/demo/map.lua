-- The demo map's script, written by tools/makedemo (rebuild the map with
-- build/makedemo from the root of the data tree). The client and the
-- server both run it when the map loads.

-- The textures of the map's faces.
CAPI.texturereset()
CAPI.texture('0', 'textures/world/stone.png') -- the sky's slot
CAPI.texture('0', 'textures/world/stone.png') -- walls
CAPI.texture('0', 'textures/world/floor.png') -- floors

-- Nothing falls until a script sets the gravity.
CAPI.setgravity(200)

-- The server makes the map's logic entities from entities.json beside
-- this script; the clients receive them from the server.
if SERVER then
    entity_store.load_entities(CAPI.readfile('./entities.json'))
end

-- A client's player starts at the map's player start once its entity has
-- arrived; from then on the engine moves it. (Set up once: the script
-- runs again at every load of the map.)
if CLIENT and not entity_store.places_player then
    entity_store.places_player = true
    local start_frame = entity_store.start_frame
    function entity_store.start_frame()
        local player = entity_store.get_player_entity()
        if player and not player.initialized then
            for _, entity in pairs(entity_store.get_all()) do
                local at = entity._class == 'player_start' and entity.state_data.position
                if at then CAPI.setdynent0(player, at) break end
            end
            player.initialized = true
        end
        return start_frame()
    end
end
