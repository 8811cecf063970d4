-- The script entities of the running map by unique id, and the calls the
-- engine makes on them. Creating an entity asks the engine for its engine
-- side through CAPI; removing it gives that side back.
entity_store = { entities = {}, next_uid = 1, player_uid = nil, scenario_started = false }

local store = entity_store

local function setup_engine_side(entity, class)
    local kind = class._mekel_type
    if kind == "dynamic" then
        CAPI.setupcharacter(entity)
    elseif kind == "none" then
        CAPI.setupnonmekel(entity)
    else
        local p = entity.position or math.vec3()
        local type = entity_classes.world_types[kind] or entity_classes.world_types.mapmodel
        CAPI.setupextent(entity, type, p[1], p[2], p[3],
            entity.attr1 or 0, entity.attr2 or 0, entity.attr3 or 0, entity.attr4 or 0)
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
-- when uid is nil). Unknown classes create nothing.
function store.new(class_name, fields, uid, server_side)
    local class = entity_classes.get_class(class_name)
    if not class then
        CAPI.log(CAPI.ERROR, "no entity class " .. tostring(class_name))
        return nil
    end
    uid = uid or store.generate_uid()
    if uid >= store.next_uid then store.next_uid = uid + 1 end
    local entity = { uid = uid, _class = class_name, state_data = {} }
    for k, v in pairs(class.defaults) do entity[k] = v end
    for k, v in pairs(fields or {}) do entity[k] = v end
    store.entities[uid] = entity
    setup_engine_side(entity, class)
    return entity
end

-- A client receives complete entities from the server.
function store.add(class_name, uid, fields)
    return store.new(class_name, fields, uid, false)
end

function store.get(uid) return store.entities[uid] end
function store.get_all() return store.entities end

function store.del(uid)
    local entity = store.entities[uid]
    if not entity then return end
    store.entities[uid] = nil
    dismantle_engine_side(entity)
end

function store.del_all()
    for uid in pairs(store.entities) do store.del(uid) end
end

function store.set_player_uid(uid) store.player_uid = uid end
function store.get_player_entity() return store.player_uid and store.entities[store.player_uid] end

function store.set_state_data(uid, key, value, actor_uid)
    local entity = store.entities[uid]
    if entity then entity.state_data[key] = value end
end

function store.has_scenario_started() return store.scenario_started end

-- Per-frame hooks; entity behaviour grows here.
function store.manage_triggering_collisions() end
function store.start_frame() end
function store.manage_actions(seconds, lastmillis) end
function store.render_dynamic(thirdperson) end
function store.render_hud_model() end
function store.send_entities(cn) end

-- The map's entities as the text of entities.json: a list of
-- [uid, class, fields] triples.
local function json_string(s)
    return '"' .. (s:gsub('[%c"\\]', function(c) return string.format("\\u%04x", c:byte()) end)) .. '"'
end

local function encode(value)
    local kind = type(value)
    if kind == "number" or kind == "boolean" then return tostring(value) end
    if kind == "string" then return json_string(value) end
    if kind == "table" then
        local parts = {}
        if #value > 0 then
            for _, v in ipairs(value) do parts[#parts + 1] = encode(v) end
            return "[" .. table.concat(parts, ", ") .. "]"
        end
        for k, v in pairs(value) do
            if type(k) == "string" and k:sub(1, 1) ~= "_" then
                parts[#parts + 1] = json_string(k) .. ": " .. encode(v)
            end
        end
        return "{" .. table.concat(parts, ", ") .. "}"
    end
    return "null"
end

function store.save_entities()
    local list = {}
    for uid, entity in pairs(store.entities) do
        local class = entity_classes.get_class(entity._class)
        if class and class._mekel_type ~= "dynamic" then
            list[#list + 1] = "[" .. uid .. ", " .. json_string(entity._class) .. ", " .. encode(entity.state_data) .. "]"
        end
    end
    return "[\n" .. table.concat(list, ",\n") .. "\n]\n"
end
