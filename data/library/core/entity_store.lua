-- The script entities of the running map by unique id, and the calls the
-- engine makes on them. Creating an entity asks the engine for its engine
-- side through CAPI; removing it gives that side back. State data arrive
-- from the network and from files as JSON text, read by core.json as data
-- only.
require("core.json")

entity_store = { entities = {}, next_uid = 1, player_uid = nil, scenario_started = false, informed = {} }

local store = entity_store

-- The longest state-data text the protocol carries.
store.MAX_STATE_DATA = 5000

local function log_error(text) CAPI.log(CAPI.ERROR, text) end

-- Every entity table: its class name is what tostring gives (the engine
-- reads it so), and it answers the calls the engine makes on one entity.
local entity_methods = {}
local entity_mt = {
    __index = entity_methods,
    __tostring = function(entity) return entity._class end,
}

-- The world entity an extent starts with: its type, position and attributes
-- as the server sent them (fields _type, x, y, z) or as the class gives them.
-- A position is a list {x, y, z} or, as a client's request for a new
-- entity gives it, a table with fields x, y and z.
local function extent_position(entity)
    local p = entity.position
    if type(p) ~= "table" then return entity.x or 0, entity.y or 0, entity.z or 0 end
    return p.x or p[1] or 0, p.y or p[2] or 0, p.z or p[3] or 0
end

local function setup_extent(entity, kind)
    local type = entity._type or entity_classes.world_types[kind]
    local x, y, z = extent_position(entity)
    CAPI.setupextent(entity, type, x, y, z,
        entity.attr1 or 0, entity.attr2 or 0, entity.attr3 or 0, entity.attr4 or 0)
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
        setup_extent(entity, kind)
    end
end

local function dismantle_engine_side(entity)
    local class = entity_classes.get_class(entity._class)
    local kind = class and class._mekel_type
    if kind == "dynamic" then
        CAPI.dismantlecharacter(entity)
    elseif kind and kind ~= "none" then
        CAPI.dismantleextent(entity)
    end
    CAPI.unregister_entity(entity.uid)
end

function store.generate_uid()
    local uid = store.next_uid
    store.next_uid = uid + 1
    return uid
end

-- Creates an entity of a class with the given fields under uid (a new one
-- when uid is nil). Unknown classes and ids in use create nothing.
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
    if uid >= store.next_uid then store.next_uid = uid + 1 end
    local entity = setmetatable({ uid = uid, _class = class_name, state_data = {} }, entity_mt)
    for k, v in pairs(class.defaults) do entity[k] = v end
    for k, v in pairs(fields or {}) do entity[k] = v end
    -- A client's request gives the state data as JSON text.
    if type(entity.state_data) ~= "table" then
        local text = entity.state_data
        entity.state_data = {}
        if text ~= "" then entity_methods.update_complete_state_data(entity, text) end
    end
    store.entities[uid] = entity
    setup_engine_side(entity, class)
    -- An id the engine refused is forgotten here as well.
    if store.entities[uid] ~= entity then return nil end
    if SERVER then store.announce_new(entity) end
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
    dismantle_engine_side(entity)
    if SERVER then store.announce_removal(uid) end
end

-- A map start: the clients ask for the new map's entities again.
function store.del_all()
    store.informed = {}
    local uids = {}
    for uid in pairs(store.entities) do uids[#uids + 1] = uid end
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

local function decode_limited(text, what)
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
    return entity and type(entity.cn) == "number" and entity.cn or -1
end

-- One state datum changed: the key (name or network id) and the value as
-- JSON text, from the server (or, on the server, from a client's request:
-- then actor_uid is the asking client's entity, and every other client is
-- told of the change).
function store.set_state_data(uid, key, value, actor_uid)
    local entity = store.entities[uid]
    if not entity then return end
    local name = key_name(entity, key)
    if not name then
        log_error("entity " .. uid .. " (" .. entity._class .. ") has no state variable " .. tostring(key))
        return
    end
    local decoded, err = decode_limited(value, "state data of entity " .. uid)
    if err then return end
    entity.state_data[name] = decoded
    if actor_uid == nil then return end
    local id = entity_classes.key_to_protocol_id(entity._class, name)
    CAPI.statedata_update(-1, uid, id, json.encode(decoded), client_of(actor_uid))
end

-- The whole state of an entity, as a JSON object of names and values.
function entity_methods:update_complete_state_data(text)
    local decoded, err = decode_limited(text, "complete state data of entity " .. tostring(self.uid))
    if err then return end
    if type(decoded) ~= "table" then
        log_error("complete state data of entity " .. tostring(self.uid) .. " is no object; refused")
        return
    end
    for k, v in pairs(decoded) do self.state_data[k] = v end
end

-- An entity's whole state as a table of its own (a shallow copy), which the
-- editor's entity copy changes and encodes.
function entity_methods:create_state_data_dict()
    local dict = {}
    for k, v in pairs(self.state_data) do dict[k] = v end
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

-- Per-frame hooks; entity behaviour grows here.
function store.manage_triggering_collisions() end
function store.start_frame() end
function store.manage_actions(seconds, lastmillis) end
function store.render_dynamic(thirdperson) end
function store.render_hud_model() end

local function sorted_uids()
    local uids = {}
    for uid in pairs(store.entities) do uids[#uids + 1] = uid end
    table.sort(uids)
    return uids
end

local function send_entity(cn, entity)
    local class = entity_classes.get_class(entity._class)
    local kind = class and class._mekel_type
    local state = json.encode(entity.state_data)
    if kind == "dynamic" or kind == "none" then
        CAPI.le_notification_complete(cn, client_of(entity.uid), entity.uid, entity._class, state)
        return
    end
    local x, y, z = extent_position(entity)
    CAPI.extent_notification_complete(cn, entity.uid, entity._class, state, x, y, z,
        entity.attr1 or 0, entity.attr2 or 0, entity.attr3 or 0, entity.attr4 or 0)
end

-- Every entity's whole state to client cn, as the server answers a
-- client's request for the entities: first how many, then each in uid
-- order.
function store.send_entities(cn)
    local uids = sorted_uids()
    CAPI.notify_numents(cn, #uids)
    for _, uid in ipairs(uids) do send_entity(cn, store.entities[uid]) end
    store.informed[cn] = true
end

-- On the server, a client that has the map's entities is sent each entity
-- made or removed afterwards at once, so that the players see who joins
-- later and what an editor creates or removes; the others get everything
-- when they ask.
function store.announce_new(entity)
    for cn in pairs(store.informed) do send_entity(cn, entity) end
end

function store.announce_removal(uid)
    for cn in pairs(store.informed) do CAPI.le_removal(cn, uid) end
end

-- The map's entities as the text of entities.json: a list of
-- [uid, class, state data] triples in uid order, characters left out.
function store.save_entities()
    local uids = {}
    for uid, entity in pairs(store.entities) do
        local class = entity_classes.get_class(entity._class)
        if class and class._mekel_type ~= "dynamic" then uids[#uids + 1] = uid end
    end
    table.sort(uids)
    local list = {}
    for i, uid in ipairs(uids) do
        local entity = store.entities[uid]
        list[i] = "[" .. json.encode(uid) .. ", " .. json.encode(entity._class) .. ", " .. json.encode(entity.state_data) .. "]"
    end
    return "[\n" .. table.concat(list, ",\n") .. "\n]\n"
end

-- The fields an extent's world entity is made from, kept in its state data
-- so that they are saved with it.
local extent_fields = { "position", "attr1", "attr2", "attr3", "attr4" }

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
        else
            local fields = {}
            for _, k in ipairs(extent_fields) do fields[k] = state[k] end
            local entity = store.new(class_name, fields, uid, true)
            if entity then
                for k, v in pairs(state) do entity.state_data[k] = v end
                made = made + 1
            end
        end
    end
    return made
end
