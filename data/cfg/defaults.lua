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
-- Escape closes the window on top (a settings window goes back to the main
-- menu); with none open it opens the main menu.
input.bind("ESCAPE", "gui.escape()")
input.bind("F11", "CAPI.toggleconsole()")
input.bind("F12", "CAPI.screenshot()")

-- The editor. E enters and leaves edit mode; the other keys are edit binds,
-- which hold only in edit mode (elsewhere the keys keep their binds above).
-- Pulling moves a face towards the viewer, pushing into its cube.
input.bind("E", "CAPI.edittoggle()")
-- Select: drag a selection open, or pick up the entity under the cursor
-- and drag it; with the third button, select half cubes; the second button
-- stretches the selection to the cursor; Space drops it.
input.bind_edit("MOUSE1", [[
CAPI.cancelsel()
CAPI.setvar("entmoving", 1)
if CAPI.getvar("entmoving") == 0 then CAPI.setvar("dragging", 1) end
CAPI.onrelease(function()
    CAPI.setvar("dragging", 0)
    if CAPI.getvar("entmoving") > 0 then CAPI.finish_dragging() end
    CAPI.setvar("entmoving", 0)
end)]])
input.bind_edit("MOUSE3", [[
CAPI.cancelsel()
CAPI.setvar("selectcorners", 1)
CAPI.setvar("dragging", 1)
CAPI.onrelease(function() CAPI.setvar("dragging", 0) CAPI.setvar("selectcorners", 0) end)]])
input.bind_edit("MOUSE2", "CAPI.selextend()")
input.bind_edit("SPACE", "CAPI.cancelsel()")
-- Push and pull: whole cubes (added or removed) with the wheel or Page Up
-- and Page Down, the face one step with Home and End, the corner under the
-- cursor one step with [ and ].
input.bind_edit("MOUSE4", "CAPI.editface(-1, 1)")
input.bind_edit("MOUSE5", "CAPI.editface(1, 1)")
input.bind_edit("PAGEUP", "CAPI.editface(-1, 1)")
input.bind_edit("PAGEDOWN", "CAPI.editface(1, 1)")
input.bind_edit("HOME", "CAPI.editface(-1, 0)")
input.bind_edit("END", "CAPI.editface(1, 0)")
input.bind_edit("LEFTBRACKET", "CAPI.editface(-1, 2)")
input.bind_edit("RIGHTBRACKET", "CAPI.editface(1, 2)")
-- The previous and the next texture on the selected faces.
input.bind_edit("COMMA", "CAPI.edittex(-1)")
input.bind_edit("PERIOD", "CAPI.edittex(1)")
-- Delete, copy and paste: the selected entities (or the one under the
-- cursor) when there are any, else the selected cubes. Holding V shows
-- where the copy goes; it lands when V is released.
input.bind_edit("DELETE", "if CAPI.enthavesel() > 0 then CAPI.delent() else CAPI.delcube() end")
input.bind_edit("C", "if CAPI.enthavesel() > 0 then CAPI.entcopy() else CAPI.copy() end")
input.bind_edit("V", [[
if CAPI.enthavesel() > 0 then CAPI.entpaste()
else
    CAPI.pastehilite()
    CAPI.onrelease(function() CAPI.paste() end)
end]])
-- Undo and redo.
input.bind_edit("Z", "CAPI.undo()")
input.bind_edit("Y", "CAPI.redo()")
-- A new light at the selection.
input.bind_edit("L", "CAPI.spawnent('light')")
