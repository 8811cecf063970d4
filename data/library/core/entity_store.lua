-- The script entities of the running map by unique id, and the calls the
-- engine makes on them. Creating an entity asks the engine for its engine
-- side through CAPI; removing it gives that side back. State data arrive
-- from the network and from files as JSON text, read by core.json as data
-- only.
--
-- An entity's state variables (see core.entity_classes) read and write as
-- its fields, kept in its table state_data: on the server, setting one
-- changes it and tells the clients; on a client, setting one asks the
-- server, which decides. The fields of a character's moving body (move,
-- strafe, jumping, position...) read and write the engine's body.
require("core.json")
require("core.actions")

entity_store = { entities = {}, next_uid = 1, player_uid = nil, scenario_started = false, informed = {},
                 unannounced = {} }

local store = entity_store

-- The longest state-data text the protocol carries.
store.MAX_STATE_DATA = 5000

local function log_error(text) CAPI.log(CAPI.ERROR, text) end
local function log_warning(text) CAPI.log(CAPI.WARNING, text) end

local function class_of(entity)
    return entity_classes.get_class(rawget(entity, "_class"))
end

-- The fields of a character's body, each a getter and a setter of CAPI,
-- looked up when used.
local body_fields = {
    move = "move", strafe = "strafe", yawing = "yawing", pitching = "pitching", jumping = "jumping",
    yaw = "yaw", pitch = "pitch", maxspeed = "maxspeed", radius = "radius", eyeheight = "eyeheight",
    aboveeye = "aboveeye", blocked = "blocked", physstate = "physstate", inwater = "inwater",
    timeinair = "timeinair", clientstate = "clientstate",
    position = "dynent0", velocity = "dynentvel", falling = "dynentfalling",
}

local function body_field(entity, key)
    local class = class_of(entity)
    return class and class._mekel_type == "dynamic" and body_fields[key]
end

-- Every entity table: its class name is what tostring gives (the engine
-- reads it so), and it answers the calls the engine makes on one entity.
local entity_methods = {}
local entity_mt = { __tostring = function(entity) return rawget(entity, "_class") end }

entity_mt.__index = function(entity, key)
    local class = class_of(entity)
    if class then
        if class.variables[key] then return rawget(entity, "state_data")[key] end
        local field = body_field(entity, key)
        if field then
            if rawget(entity, "_engine_side") then return CAPI["get" .. field](entity) end
            return nil
        end
        local method = class.methods[key]
        if method ~= nil then return method end
    end
    return entity_methods[key]
end

entity_mt.__newindex = function(entity, key, value)
    local class = class_of(entity)
    if class and class.variables[key] then
        store.change(entity, key, value)
        return
    end
    local field = class and body_field(entity, key)
    if field then
        if rawget(entity, "_engine_side") then CAPI["set" .. field](entity, value) end
        return
    end
    rawset(entity, key, value)
end

-- Engine sides -----------------------------------------------------------------

-- Where an extent's world entity goes and its attributes, as its state
-- data hold them.
local function extent_place(entity)
    local state = rawget(entity, "state_data")
    local p = state.position or { 0, 0, 0 }
    return p[1], p[2], p[3], state.attr1 or 0, state.attr2 or 0, state.attr3 or 0, state.attr4 or 0
end

local function setup_engine_side(entity, class)
    local kind = class._mekel_type
    if kind == "dynamic" then
        CAPI.setupcharacter(entity)
        -- Characters move once the engine side exists.
        pcall(CAPI.setcanmove, entity, true)
    elseif kind == "none" then
        CAPI.setupnonmekel(entity)
    else
        CAPI.setupextent(entity, rawget(entity, "_type") or entity_classes.world_types[kind], extent_place(entity))
    end
end

local function dismantle_engine_side(entity)
    local class = class_of(entity)
    local kind = class and class._mekel_type
    rawset(entity, "_engine_side", nil)
    if kind == "dynamic" then
        CAPI.dismantlecharacter(entity)
    elseif kind and kind ~= "none" then
        CAPI.dismantleextent(entity)
    end
    CAPI.unregister_entity(entity.uid)
end

-- What a state variable does to the engine side once it has changed.
local engine_effects = {
    position = function(entity, value)
        if entity_classes.is_extent(class_of(entity)) then CAPI.setextent0(entity, value) end
    end,
    model_name = function(entity, value)
        if type(value) == "string" and value ~= "" then CAPI.setmodelname(entity, value) end
    end,
    animation = function(entity, value)
        if type(value) == "number" then CAPI.setanim(entity, value) end
    end,
}
for i = 1, 4 do
    engine_effects["attr" .. i] = function(entity, value)
        if entity_classes.is_extent(class_of(entity)) then CAPI["setattr" .. i](entity, value) end
    end
end

-- Creating and removing --------------------------------------------------------

function store.generate_uid()
    local uid = store.next_uid
    store.next_uid = uid + 1
    return uid
end

-- A value for a state variable, as its check keeps it; nil and why not.
local function checked(variable, value)
    if value == nil or not variable.check then return value end
    return variable.check(value)
end

-- Puts the value of a state variable in place, without telling anyone.
-- Clients refuse a state-data text of MAX_STATE_DATA characters or more, and
-- the writer spells each byte that is no UTF-8 in six: a value that would be
-- sent longer than that is refused where it enters, not kept where no client
-- can follow it. Its length is counted before anything is written: every
-- request is checked, and writing a long text of such bytes takes
-- milliseconds. Such a byte reaches every reader as the character U+0080 to
-- U+00FF, in UTF-8: a value holding one is kept as the others will hold it,
-- so that every world has the same bytes. Nil when it does not fit.
local function as_carried(value)
    local ok, length = pcall(json.encoded_length, value)
    if not ok or length >= store.MAX_STATE_DATA then return nil end
    local text = json.encode(value)
    if not text:find("\\u00[89a-f]%x") then return value end
    return json.decode(text)
end

local function keep(entity, variable, value, what)
    local kept, err = checked(variable, value)
    if not err and kept ~= nil then
        kept = as_carried(kept)
        if kept == nil then err = "more than " .. (store.MAX_STATE_DATA - 1) .. " characters as sent to the clients" end
    end
    if err then
        log_error(what .. ": " .. variable.name .. " of entity " .. tostring(entity.uid) .. ": " .. err .. "; refused")
        return false
    end
    rawget(entity, "state_data")[variable.name] = kept
    return true
end

-- The whole state as given: known variables through their checks, other
-- data as they are. A client's request may not give what only the server
-- sets.
local function take_state(entity, class, state, requested)
    for k, v in pairs(state) do
        local variable = class.variables[k]
        if not variable then
            rawget(entity, "state_data")[k] = v
        elseif requested and variable.set_by == "server" then
            log_warning("a new " .. class._class .. " may not be given " .. k .. " by a client; left out")
        else
            keep(entity, variable, v, "state data")
        end
    end
end

-- The state data a client's request gives as JSON text.
local function requested_state(text)
    if text == "" then return {} end
    local decoded, err = store.decode_limited(text, "state data of a new entity")
    if err then return nil end
    if type(decoded) ~= "table" then
        log_error("state data of a new entity is no object; refused")
        return nil
    end
    return decoded
end

-- An extent's place: its state's, else the one given with the fields
-- (a table with x, y and z, or x, y, z of its own), else the origin.
local function place_extent(entity, class, fields)
    local state = rawget(entity, "state_data")
    if state.position == nil then
        local p = fields.position
        if type(p) == "table" then p = { p.x or p[1], p.y or p[2], p.z or p[3] }
        else p = { fields.x, fields.y, fields.z } end
        local kept = entity_classes.checks.position(p)
        state.position = kept or { 0, 0, 0 }
    end
    for i = 1, 4 do
        local key = "attr" .. i
        if state[key] == nil then state[key] = 0 end
    end
end

-- Creates an entity of a class with the given fields under uid (a new one
-- when uid is nil). Unknown classes and ids in use create nothing. Fields
-- that name state variables start the state data; a text field state_data
-- (a client's request for a new entity) is decoded into it.
function store.new(class_name, fields, uid, server_side)
    local class = entity_classes.get_class(class_name)
    if not class then
        log_error("no entity class " .. tostring(class_name))
        return nil
    end
    uid = uid or store.generate_uid()
    if type(uid) ~= "number" then
        log_error("entity unique ids are numbers, not " .. type(uid))
        return nil
    end
    if store.entities[uid] then
        log_error("entity " .. uid .. " exists already; " .. tostring(class_name) .. " not created")
        return nil
    end
    fields = type(fields) == "table" and fields or {}
    local request = type(fields.state_data) == "string" and fields.state_data
    if request and class._mekel_type == "dynamic" then
        log_error("characters are made by the server for its players; " .. class_name .. " not created")
        return nil
    end
    if uid >= store.next_uid then store.next_uid = uid + 1 end
    local entity = setmetatable({ uid = uid, _class = class_name, state_data = {} }, entity_mt)
    local body = {}
    local function set(k, v)
        if k == "uid" or k == "_class" or k == "state_data" then return end
        local variable = class.variables[k]
        if variable then keep(entity, variable, v, "a new " .. class_name)
        elseif body_field(entity, k) then body[k] = v
        else rawset(entity, k, v) end
    end
    for k, v in pairs(class.defaults) do set(k, v) end
    for k, v in pairs(fields) do set(k, v) end
    if request then
        local state = requested_state(request)
        if not state then return nil end
        take_state(entity, class, state, true)
    elseif type(fields.state_data) == "table" then
        take_state(entity, class, fields.state_data, false)
    end
    if entity_classes.is_extent(class) then place_extent(entity, class, fields) end
    rawset(entity, "action_system", actions.system(entity))
    store.entities[uid] = entity
    setup_engine_side(entity, class)
    -- An id the engine refused is forgotten here as well.
    if store.entities[uid] ~= entity then return nil end
    rawset(entity, "_engine_side", true)
    for k, v in pairs(body) do entity[k] = v end
    -- What setupextent did not take yet (an extent's place and attributes
    -- it did).
    for _, name in ipairs({ "model_name", "animation" }) do
        local value = rawget(entity, "state_data")[name]
        if value ~= nil and class.variables[name] then engine_effects[name](entity, value) end
    end
    if SERVER then
        rawset(entity, "_unannounced", true)
        store.unannounced[#store.unannounced + 1] = uid
    end
    return entity
end

-- A client receives complete entities from the server.
function store.add(class_name, uid, fields)
    return store.new(class_name, fields, uid, false)
end

function store.get(uid) return store.entities[uid] end
-- The engine drops the table of an entity whose id it refused.
function store.forget(uid) store.entities[uid] = nil end
function store.get_all() return store.entities end

function store.del(uid)
    local entity = store.entities[uid]
    if not entity then return end
    store.entities[uid] = nil
    local system = rawget(entity, "action_system")
    if system then system:clear() end
    dismantle_engine_side(entity)
    if SERVER then store.announce_removal(uid) end
end

-- A map start: the clients ask for the new map's entities again.
function store.del_all()
    store.informed = {}
    store.unannounced = {}
    local uids = {}
    for uid in pairs(store.entities) do uids[#uids + 1] = uid end
    for _, uid in ipairs(uids) do store.del(uid) end
end

-- A connection that ended: the map's entities stay, to be saved with the
-- map, and the characters, which were the server's players, go.
function store.del_characters()
    local uids = {}
    for uid, entity in pairs(store.entities) do
        local class = class_of(entity)
        if not class or class._mekel_type == "dynamic" then uids[#uids + 1] = uid end
    end
    for _, uid in ipairs(uids) do store.del(uid) end
end

function store.set_player_uid(uid) store.player_uid = uid end
function store.get_player_entity() return store.player_uid and store.entities[store.player_uid] end

-- State data ------------------------------------------------------------------

-- A state-data key as a name: network ids are turned back into names.
local function key_name(entity, key)
    if type(key) == "number" then return entity_classes.protocol_id_to_key(entity._class, key) end
    return key
end

function store.decode_limited(text, what)
    local err
    if type(text) ~= "string" then
        err = "not a text; refused"
    elseif #text > store.MAX_STATE_DATA then
        err = #text .. " characters, more than " .. store.MAX_STATE_DATA .. "; refused"
    else
        local value, decodeerr = json.decode(text)
        if not decodeerr then return value end
        err = decodeerr .. "; refused"
    end
    log_error(what .. ": " .. err)
    return nil, err
end

-- The client number of the entity under uid, -1 for none.
local function client_of(uid)
    local entity = uid and store.entities[uid]
    local cn = entity and rawget(entity, "cn")
    return type(cn) == "number" and cn or -1
end

-- Whether the player whose entity is actor may have the variable of the
-- entity changed; actor nil is a client without a player entity.
function store.may_change(entity, variable, actor)
    local right = variable.set_by
    if right == "server" or not actor then return false end
    if right == "owner" then return actor == entity end
    if right == "editor" then return actor.can_edit == true end
    return right == "anyone"
end

-- Tells the clients of a changed state variable: everyone but the client
-- whose request it was, or, for a private one, the entity's own client.
local function announce(entity, variable, originating, unreliable)
    -- An entity not yet sent to the clients goes with its whole state.
    if rawget(entity, "_unannounced") then return end
    local id = entity_classes.key_to_protocol_id(entity._class, variable.name)
    local text = json.encode(rawget(entity, "state_data")[variable.name])
    local send = unreliable and CAPI.statedata_update_unreliable or CAPI.statedata_update
    if not variable.private then
        send(-1, entity.uid, id, text, originating)
        return
    end
    local owner = client_of(entity.uid)
    if owner >= 0 and owner ~= originating then send(owner, entity.uid, id, text, -1) end
end

-- A state variable takes its new value: kept, and put into effect on the
-- engine side.
local function apply(entity, variable, value, what)
    if not keep(entity, variable, value, what) then return false end
    local effect = engine_effects[variable.name]
    if effect and rawget(entity, "_engine_side") then effect(entity, rawget(entity, "state_data")[variable.name]) end
    return true
end

-- A script sets a state variable (entity.name = value). On the server the
-- change is made and told; a client asks the server for it, and makes it
-- at once where the server will allow it (the server does not tell the
-- asker back).
function store.change(entity, name, value, unreliable)
    local variable = class_of(entity).variables[name]
    if SERVER then
        if apply(entity, variable, value, "state data") then announce(entity, variable, -1, unreliable) end
        return
    end
    if store.may_change(entity, variable, store.get_player_entity()) then apply(entity, variable, value, "state data") end
    store.request_state_change(entity.uid, name, value, unreliable)
end

-- One state datum changed: the key (name or network id) and the value as
-- JSON text. On a client it comes from the server, which decided. On the
-- server it is a client's request when actor_uid is given (the asking
-- client's player entity, in the request's reliable or unreliable form):
-- it is made only when that client may make it, and then told to the
-- other clients in the same form.
function store.set_state_data(uid, key, value, actor_uid, unreliable)
    local entity = store.entities[uid]
    if not entity then return end
    local name = key_name(entity, key)
    local class = class_of(entity)
    local variable = name and class and class.variables[name]
    if not variable then
        log_error("entity " .. uid .. " (" .. entity._class .. ") has no state variable " .. tostring(key))
        return
    end
    local decoded, err = store.decode_limited(value, "state data of entity " .. uid)
    if err then return end
    if not SERVER then
        apply(entity, variable, decoded, "state data from the server")
        return
    end
    local requested = actor_uid ~= nil
    if requested and not store.may_change(entity, variable, store.entities[actor_uid]) then
        log_warning("client entity " .. tostring(actor_uid) .. " may not change " .. name .. " of entity " .. uid ..
                    " (" .. entity._class .. "); refused")
        return
    end
    if apply(entity, variable, decoded, "state data") then
        announce(entity, variable, requested and client_of(actor_uid) or -1, unreliable)
    end
end

-- The whole state of an entity, as a JSON object of names and values.
function entity_methods:update_complete_state_data(text)
    local decoded, err = store.decode_limited(text, "complete state data of entity " .. tostring(self.uid))
    if err then return end
    if type(decoded) ~= "table" then
        log_error("complete state data of entity " .. tostring(self.uid) .. " is no object; refused")
        return
    end
    local class = class_of(self)
    for k, v in pairs(decoded) do
        local variable = class and class.variables[k]
        if variable then apply(self, variable, v, "complete state data")
        else rawget(self, "state_data")[k] = v end
    end
end

-- An entity's whole state as a table of its own (a shallow copy), which the
-- editor's entity copy changes and encodes.
function entity_methods:create_state_data_dict()
    local dict = {}
    for k, v in pairs(rawget(self, "state_data")) do dict[k] = v end
    return dict
end

-- Asks the server to change a state datum of an entity.
function store.request_state_change(uid, key, value, unreliable)
    local entity = store.entities[uid]
    local id = entity and entity_classes.key_to_protocol_id(entity._class, key)
    if not id then
        log_error("no state variable " .. tostring(key) .. " for entity " .. tostring(uid))
        return
    end
    local send = unreliable and CAPI.statedata_changerequest_unreliable or CAPI.statedata_changerequest
    send(uid, id, json.encode(value))
end

-- A client's scenario runs once its own player's entity has arrived (the
-- engine asks only when the whole map has); a game's scripts may start it
-- earlier by setting scenario_started.
function store.has_scenario_started()
    return store.scenario_started or store.get_player_entity() ~= nil
end

-- Per-frame hooks -------------------------------------------------------------

function store.manage_triggering_collisions() end

-- Each entity's pending actions run on.
function store.manage_actions(seconds, lastmillis)
    for _, entity in pairs(store.entities) do
        local system = rawget(entity, "action_system")
        if system then system:manage(seconds) end
    end
end

-- On the server, the entities made since the last frame go to the
-- clients; on a client, the own player is placed once its entity has
-- arrived (core.characters).
function store.start_frame()
    if SERVER then
        store.announce_new_entities()
        return
    end
    local player = store.get_player_entity()
    if not player then return end
    if not rawget(player, "initialized") then
        if player.spawn then player:spawn() end
    elseif player.take_chosen_name then
        player:take_chosen_name()
    end
end

-- Characters are drawn by their models; nothing is drawn for one without
-- a model, nor while the engine has no model to draw.
function store.render_dynamic(thirdperson)
    for _, entity in pairs(store.entities) do
        local class = class_of(entity)
        if class and class._mekel_type == "dynamic" and (thirdperson or entity ~= store.get_player_entity()) then
            entity:render()
        end
    end
end

function store.render_hud_model() end

function entity_methods:render() end

-- Sending to clients ------------------------------------------------------------

local function sorted_uids()
    local uids = {}
    for uid in pairs(store.entities) do uids[#uids + 1] = uid end
    table.sort(uids)
    return uids
end

-- The state data client cn may see: private variables reach only the
-- entity's own client.
local function visible_state(entity, cn)
    local class = class_of(entity)
    local own = client_of(entity.uid) == cn
    local visible = {}
    for k, v in pairs(rawget(entity, "state_data")) do
        local variable = class and class.variables[k]
        if own or not (variable and variable.private) then visible[k] = v end
    end
    return visible
end

local function send_entity(cn, entity)
    local class = class_of(entity)
    local state = json.encode(visible_state(entity, cn))
    if not entity_classes.is_extent(class) then
        CAPI.le_notification_complete(cn, client_of(entity.uid), entity.uid, entity._class, state)
        return
    end
    CAPI.extent_notification_complete(cn, entity.uid, entity._class, state, extent_place(entity))
end

-- Every entity's whole state to client cn, as the server answers a
-- client's request for the entities: first how many, then each in uid
-- order.
function store.send_entities(cn)
    store.announce_new_entities()
    local uids = sorted_uids()
    CAPI.notify_numents(cn, #uids)
    for _, uid in ipairs(uids) do send_entity(cn, store.entities[uid]) end
    store.informed[cn] = true
end

-- On the server, a client that has the map's entities is sent each entity
-- made or removed afterwards, so that the players see who joins later and
-- what an editor creates or removes; the others get everything when they
-- ask. A new entity is sent on the next frame (or before a client is sent
-- everything), whole: the server sets a new player's name and rights just
-- after making it, and these go with it rather than after it.
function store.announce_new(entity)
    rawset(entity, "_unannounced", nil)
    for cn in pairs(store.informed) do send_entity(cn, entity) end
end

function store.announce_new_entities()
    local uids = store.unannounced
    store.unannounced = {}
    for _, uid in ipairs(uids) do
        local entity = store.entities[uid]
        if entity and rawget(entity, "_unannounced") then store.announce_new(entity) end
    end
end

function store.announce_removal(uid)
    for cn in pairs(store.informed) do CAPI.le_removal(cn, uid) end
end

-- Files ---------------------------------------------------------------------------

-- What a map entity saves: its state data, for an extent with the place
-- and attributes its world entity has now (the editor moves and changes
-- world entities directly).
local function saved_state(entity)
    local state = entity:create_state_data_dict()
    if not entity_classes.is_extent(class_of(entity)) or not rawget(entity, "_engine_side") then return state end
    local at = CAPI.getextent0(entity)
    if type(at) == "table" then state.position = { at[1], at[2], at[3] } end
    for i = 1, 4 do
        local value = CAPI["getattr" .. i](entity)
        if type(value) == "number" then state["attr" .. i] = value end
    end
    return state
end

-- The map's entities as the text of entities.json: a list of
-- [uid, class, state data] triples in uid order, characters left out.
function store.save_entities()
    local uids = {}
    for uid, entity in pairs(store.entities) do
        local class = class_of(entity)
        if class and class._mekel_type ~= "dynamic" then uids[#uids + 1] = uid end
    end
    table.sort(uids)
    local list = {}
    for i, uid in ipairs(uids) do
        local entity = store.entities[uid]
        list[i] = "[" .. json.encode(uid) .. ", " .. json.encode(entity._class) .. ", " .. json.encode(saved_state(entity)) .. "]"
    end
    return "[\n" .. table.concat(list, ",\n") .. "\n]\n"
end

-- The server makes a map's entities from the text save_entities wrote (a
-- map's entities.json). The file comes with the map, so every record is
-- checked: a bad one is logged and skipped, the rest are made. Returns the
-- number made.
function store.load_entities(text)
    local list, err = json.decode(type(text) == "string" and text or "")
    if err or type(list) ~= "table" then
        log_error("map entities: " .. tostring(err or "no list") .. "; none made")
        return 0
    end
    local made = 0
    for i, record in ipairs(list) do
        local uid, class_name, state = unpack(type(record) == "table" and record or {})
        local class = type(class_name) == "string" and entity_classes.get_class(class_name)
        if type(uid) ~= "number" or uid < 0 or uid ~= math.floor(uid) or type(state) ~= "table"
            or (class and class._mekel_type == "dynamic") then
            log_error("map entities: record " .. i .. " is no [uid, class, state data] of a map entity; skipped")
        elseif store.new(class_name, { state_data = state }, uid, true) then
            made = made + 1
        end
    end
    return made
end
