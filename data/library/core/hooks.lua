-- The global functions the engine calls for player input (client) and for
-- chat, logins and clicks (server). Each may be replaced by a game's scripts.
if CLIENT then
    -- The key's direction goes to the own player's body.
    local function steer(field, value)
        local player = entity_store.get_player_entity()
        if player then player[field] = value end
    end

    -- Returning false lets the engine send the click to the server.
    function client_click(button, pressed, position, entity, x, y)
        if entity and entity.client_click then
            return entity:client_click(button, pressed, position, x, y)
        end
        return false
    end

    function do_movement(value, pressed) steer("move", value) end
    function do_strafe(value, pressed) steer("strafe", value) end
    function do_yaw(value, pressed) steer("yawing", value) end
    function do_pitch(value, pressed) steer("pitching", value) end

    -- The own player fallen off the map starts again.
    function client_on_ent_offmap(entity)
        if entity == entity_store.get_player_entity() and entity.spawn then entity:spawn() end
    end

    -- A press asks for a jump, which the engine makes once the player
    -- stands on something; the release changes nothing (a quick tap may
    -- come up before the next physics step).
    function do_jump(pressed)
        local player = entity_store.get_player_entity()
        if pressed and player then player:jump() end
    end
end

if SERVER then
    -- Returning true keeps a chat line from being relayed.
    function handle_textmsg(uid, text) return false end

    function on_player_login(player) end

    function click(button, down, position, entity)
        if entity and entity.click then return entity:click(button, down, position) end
        return false
    end
end
