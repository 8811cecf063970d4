-- Entity classes by name. A class says which engine side its entities get:
-- "dynamic" (a moving character), "none" (the entity lives only in
-- scripts) or the name of a world entity type (an extent).
entity_classes = { classes = {} }

-- World entity type numbers by name, for extents.
entity_classes.world_types = {
    light = 1, mapmodel = 2, playerstart = 3, envmap = 4,
    particles = 5, sound = 6, spotlight = 7
}

function entity_classes.register(name, mekel_type, defaults)
    local class = { _class = name, _mekel_type = mekel_type or "none", defaults = defaults or {} }
    entity_classes.classes[name] = class
    return class
end

function entity_classes.get_class(name)
    return entity_classes.classes[name]
end

function entity_classes.get_mekel_type(name)
    local class = entity_classes.classes[name]
    return class and class._mekel_type
end

entity_classes.register("logic_entity", "none")
entity_classes.register("character", "dynamic")
entity_classes.register("player", "dynamic")
entity_classes.register("static_entity", "mapmodel", { attr1 = 0, attr2 = 0, attr3 = 0, attr4 = 0 })
