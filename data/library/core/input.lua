-- The table input: key binds as the saved configuration writes them, and
-- per-map key functions that take a key over from its bind while a map runs.
input = input or {}

input.per_map_keys = {}

function input.bind(key, action) CAPI.bind(key, 0, action) end
function input.bind_spec(key, action) CAPI.bind(key, 1, action) end
function input.bind_edit(key, action) CAPI.bind(key, 2, action) end
function input.get_bind(key, kind) return CAPI.getbind(key, kind or 0) end
function input.search_binds(action, kind) return CAPI.searchbinds(action, kind or 0) end

-- Gives a key a function of its own for the running map.
function input.map_key(key, func) input.per_map_keys[key] = func end
