-- The global functions the engine calls for player input (client) and for
-- chat, logins and clicks (server). Each may be replaced by a game's scripts.
if CLIENT then
    local function player_field(field, value)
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

    function do_movement(value, pressed) player_field("move", value) end
    function do_strafe(value, pressed) player_field("strafe", value) end
    function do_yaw(value, pressed) player_field("yawing", value) end
    function do_pitch(value, pressed) player_field("pitching", value) end

    function do_jump(pressed)
        local player = entity_store.get_player_entity()
        if pressed and player and player.jump then player:jump() end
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
