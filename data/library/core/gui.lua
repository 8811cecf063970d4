-- The tables gui and tgui: the windows the engine asks for by name. Menu
-- scripts register each window with its way to show and hide it; most are
-- built by a contents function with the ui script functions (gui.window).
gui = gui or { windows = {} }
tgui = tgui or {}

function gui.register(name, show, hide)
    gui.windows[name] = { show = show, hide = hide }
end

-- The open windows that take the mouse, oldest first: Escape closes the
-- newest. A window leaves the list when it is hidden or replaced, which
-- runs its onhide.
local opened = {}

local function forget(name)
    for i = #opened, 1, -1 do
        if opened[i] == name then table.remove(opened, i) end
    end
end

-- A window of that name built by contents (which calls the CAPI.ui*
-- constructors). Options: onhide, a function called when it is hidden;
-- nofocus, true for a window that leaves the mouse to mouselook; back, the
-- window that closing this one goes back to.
function gui.window(name, contents, options)
    options = options or {}
    local function hidden()
        forget(name)
        if options.onhide then options.onhide() end
    end
    gui.register(name,
        function()
            local shown = CAPI.showui(name, contents, hidden, options.nofocus and 1 or 0)
            if shown and not options.nofocus then opened[#opened + 1] = name end
            return shown
        end,
        function() return CAPI.hideui(name) end)
    gui.windows[name].back = options.back
end

function gui.show(name)
    local window = gui.windows[name]
    if window and window.show then return window.show() end
    CAPI.log(CAPI.DEBUG, "gui.show: no window " .. tostring(name))
    return false
end

-- A window opened some other way closes by its name.
function gui.hide(name)
    local window = gui.windows[name]
    if window and window.hide then return window.hide() end
    return CAPI.hideui(tostring(name))
end

-- Hides the window when it is open, else shows it.
function gui.toggle(name)
    if not gui.hide(name) then return gui.show(name) end
    return true
end

-- Hides the window and shows the one it goes back to, if it has one.
function gui.close(name)
    local window = gui.windows[name]
    if not gui.hide(name) then return false end
    if window and window.back then gui.show(window.back) end
    return true
end

-- Escape: closes the newest window that takes the mouse, or opens the main
-- menu when there is none. The main menu stays while no game runs behind
-- it: the engine would only open it again.
function gui.escape()
    while #opened > 0 do
        local name = opened[#opened]
        if name == "main" and CAPI.getvar("mainmenu") ~= 0 then return true end
        if gui.close(name) then return true end
        -- Closed some other way.
        table.remove(opened)
    end
    return gui.show("main")
end

-- A message box with a button that closes it; the console keeps the text.
function gui.message(title, content)
    title, content = tostring(title), tostring(content)
    CAPI.echo(title .. ": " .. content)
    gui.window("message", function()
        CAPI.uicolor(0, 0, 0, 0.75, 0, 0, function()
            CAPI.uispace(0.02, 0.02, function()
                CAPI.uivlist(0.02, function()
                    CAPI.uilabel(title, 1.2, 1, 1, 0.5)
                    CAPI.uilabel(content)
                    CAPI.uibutton(function() gui.hide("message") end, function()
                        for _, shade in ipairs({ 0.25, 0.4, 0.55 }) do
                            CAPI.uicolor(shade, shade, shade, 0.9, 0.2, 0.05, function() CAPI.uilabel("ok") end)
                        end
                    end)
                end)
            end)
        end)
    end)
    return gui.show("message")
end

function gui.show_changes() gui.show("changes") end

-- The box behind the full console: answering true means the script drew
-- it; otherwise the engine draws a plain one.
function tgui.show_console_bg(x1, y1, x2, y2) return false end
