-- The default settings, run at a start without a saved configuration
-- (config.lua in the home directory); the result is saved as restore.lua.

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
input.bind("TAB", "CAPI.showscores()")
input.bind("ESCAPE", "gui.toggle('main')")
input.bind("F11", "CAPI.toggleconsole()")
input.bind("F12", "CAPI.screenshot()")
