-- The tables gui and tgui: the windows the engine asks for by name. Windows
-- are registered by the menu scripts; until the engine has its widgets, one
-- asked for that no menu script made goes to the engine's window opener,
-- which tells the user why nothing opens.
gui = gui or { windows = {} }
tgui = tgui or {}

function gui.register(name, show, hide)
    gui.windows[name] = { show = show, hide = hide }
end

function gui.show(name)
    local window = gui.windows[name]
    if window and window.show then return window.show() end
    CAPI.log(CAPI.DEBUG, "gui.show: no window " .. tostring(name))
    return CAPI.showui(tostring(name))
end

function gui.hide(name)
    local window = gui.windows[name]
    if window and window.hide then return window.hide() end
end

-- A message box; without a user interface it goes to the console.
function gui.message(title, content)
    CAPI.echo(tostring(title) .. ": " .. tostring(content))
end

function gui.show_changes() gui.show("changes") end

function tgui.show_console_bg(x1, y1, x2, y2) end
