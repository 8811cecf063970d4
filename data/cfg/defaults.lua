-- The default settings, run at a start without a saved configuration
-- (config.lua in the home directory); the result is saved as restore.lua.

-- The player: walk and strafe, turn, jump; the mouse turns the view.
input.bind("W", "CAPI.forward()")
input.bind("S", "CAPI.backward()")
input.bind("A", "CAPI.left()")
input.bind("D", "CAPI.right()")
input.bind("UP", "CAPI.forward()")
input.bind("DOWN", "CAPI.backward()")
input.bind("LEFT", "CAPI.turn_left()")
input.bind("RIGHT", "CAPI.turn_right()")
input.bind("SPACE", "CAPI.jump()")
input.bind("MOUSE1", "CAPI.mouse1click()")
input.bind("MOUSE2", "CAPI.mouse2click()")
input.bind("MOUSE3", "CAPI.mouse3click()")
-- Talking and commands: T opens a chat line (Return sends it to the other
-- players), / a command line (a script line for this client).
input.bind("T", "CAPI.prompt('')")
input.bind("SLASH", "CAPI.prompt('/')")
-- The map and its entities, saved in the home directory.
input.bind("F5", "CAPI.do_upload()")
input.bind("TAB", "CAPI.showscores()")
input.bind("ESCAPE", "gui.show('main')")
input.bind("F11", "CAPI.toggleconsole()")
input.bind("F12", "CAPI.screenshot()")
