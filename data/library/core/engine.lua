-- The table engine: engine variables by name, and the engine services the
-- engine itself calls back through this table.
engine = engine or {}

engine.VAR_I, engine.VAR_F, engine.VAR_S = 0, 1, 2

engine.new_var = CAPI.newvar
engine.set_var = CAPI.setvar
engine.get_var = CAPI.getvar
engine.var_exists = CAPI.varexists
engine.reset_var = CAPI.resetvar
engine.write_config = CAPI.writecfg

-- Looked up when called: the program registers these with the client shell.
function engine.resetgl() return CAPI.resetgl() end
function engine.quit() return CAPI.quit() end
