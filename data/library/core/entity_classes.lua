-- Entity classes by name. A class says which engine side its entities get
-- (its engine kind): "dynamic" (a moving character), "none" (the entity
-- lives only in scripts) or the name of a world entity type (an extent).
-- Its state variables are numbered for the network by their sorted names.
entity_classes = { classes = {} }

-- World entity type numbers by name, for extents.
entity_classes.world_types = {
    light = 1, mapmodel = 2, playerstart = 3, envmap = 4,
    particles = 5, sound = 6, spotlight = 7
}

local function number_keys(names)
    local sorted = {}
    for i, name in ipairs(names) do sorted[i] = name end
    table.sort(sorted)
    local ids = {}
    for id, name in ipairs(sorted) do ids[name] = id end
    return sorted, ids
end

-- Registers a class. An extent's kind must be a world entity type name, so
-- that every class the library defines maps to a real type.
function entity_classes.register(name, mekel_type, defaults, state_variables)
    mekel_type = mekel_type or "none"
    if mekel_type ~= "dynamic" and mekel_type ~= "none" and not entity_classes.world_types[mekel_type] then
        error("entity class " .. tostring(name) .. ": unknown engine kind " .. tostring(mekel_type))
    end
    local class = { _class = name, _mekel_type = mekel_type, defaults = defaults or {} }
    class.key_names, class.key_ids = number_keys(state_variables or {})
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

entity_classes.register("logic_entity", "none", {}, { "tags" })
entity_classes.register("character", "dynamic", {}, { "animation", "model_name", "tags" })
entity_classes.register("player", "dynamic", {}, { "animation", "can_edit", "model_name", "tags" })
entity_classes.register("static_entity", "mapmodel", { attr1 = 0, attr2 = 0, attr3 = 0, attr4 = 0 }, { "model_name", "tags" })
entity_classes.register("light", "light", { attr1 = 100, attr2 = 255, attr3 = 255, attr4 = 255 }, { "tags" })
entity_classes.register("particle_effect", "particles", { attr1 = 0, attr2 = 0, attr3 = 0, attr4 = 0 }, { "tags" })
entity_classes.register("ambient_sound", "sound", { attr1 = 0, attr2 = 100, attr3 = 0, attr4 = 100 }, { "sound_name", "tags" })
entity_classes.register("player_start", "playerstart", { attr1 = 0, attr2 = 0, attr3 = 0, attr4 = 0 }, { "tags" })
