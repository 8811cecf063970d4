-- The demo map's script, written by tools/makedemo (rebuild the map with
-- build/makedemo from the root of the data tree). The client and the
-- server both run it when the map loads.

-- Nothing falls until a script sets the gravity.
CAPI.setgravity(200)

-- The server makes the map's logic entities from entities.json beside
-- this script; the clients receive them from the server.
if SERVER then
    entity_store.load_entities(CAPI.readfile('./entities.json'))
end
