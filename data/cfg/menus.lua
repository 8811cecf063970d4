-- The menus, registered at start-up with gui.window (or gui.register) and
-- built with the ui script functions: the main menu, the video and sound
-- settings, the pending-changes dialog, the question before quitting with
-- unsaved edits, the edit-mode panel and the scoreboard.
--
-- Sizes are fractions of the screen height; a text line at scale 1 is a
-- fortieth of it.

local ui = {}

-- A dark translucent box with a margin around its contents.
function ui.panel(contents)
    CAPI.uicolor(0, 0, 0, 0.75, 0, 0, function()
        CAPI.uispace(0.02, 0.02, contents)
    end)
end

-- The three shades of a button: idle, under the cursor, held.
local SHADES = { { 0.2, 0.2, 0.25 }, { 0.3, 0.3, 0.4 }, { 0.45, 0.45, 0.6 } }

-- A button of width (0.3 unless given) and a line and a quarter high,
-- showing its text.
function ui.button(text, action, width)
    CAPI.uibutton(action, function()
        for _, c in ipairs(SHADES) do
            CAPI.uicolor(c[1], c[2], c[3], 0.9, width or 0.3, 0.05, function() CAPI.uilabel(text) end)
        end
    end)
end

-- A button that switches an integer variable between 0 and 1: dark when
-- off, green when on, lighter under the cursor.
function ui.switch(text, var)
    local looks = { { 0.2, 0.2, 0.25 }, { 0.3, 0.3, 0.4 }, { 0.15, 0.4, 0.15 }, { 0.2, 0.55, 0.2 } }
    CAPI.uitoggle(function() return CAPI.getvar(var) == 1 end,
                  function() CAPI.setvar(var, CAPI.getvar(var) == 1 and 0 or 1) end, 0.5, function()
        for _, c in ipairs(looks) do
            CAPI.uicolor(c[1], c[2], c[3], 0.9, 0.3, 0.05, function() CAPI.uilabel(text) end)
        end
    end)
end

-- A slider over an integer variable, its name before it and its value
-- after it. A click on the track sets the value under the cursor.
function ui.slider(text, var, min, max)
    CAPI.uihlist(0.02, function()
        CAPI.uifill(0.15, 0, function()
            CAPI.uilabel(text)
        end)
        CAPI.uihslider(var, min, max, function()
            CAPI.uicolor(0.15, 0.15, 0.2, 0.9, 0.4, 0.04)
            CAPI.uisliderbutton(function()
                for _, shade in ipairs({ 0.6, 0.8, 1 }) do
                    CAPI.uicolor(shade, shade, shade, 1, 0.008, 0.04)
                end
            end)
        end)
        CAPI.uifill(0.1, 0, function()
            CAPI.uivarlabel(var)
        end)
    end)
end

-- The main menu, shown while no map runs and by Escape in a game.
gui.window("main", function()
    ui.panel(function()
        CAPI.uivlist(0.015, function()
            CAPI.uilabel("Korvex", 2, 1, 0.8, 0.3)
            ui.button("start", function() gui.hide("main") CAPI.map("demo") end)
            ui.button("video", function() gui.hide("main") gui.show("video") end)
            ui.button("sound", function() gui.hide("main") gui.show("sound") end)
            -- In a game the menu also goes back to it.
            local function quit() ui.button("quit", function() CAPI.quit() end) end
            CAPI.uicond(function() return CAPI.getvar("mainmenu") == 0 end, function()
                CAPI.uivlist(0.015, function()
                    ui.button("back to the game", function() gui.hide("main") end)
                    quit()
                end)
                quit()
            end)
        end)
    end)
end)

-- Settings windows go back to the main menu, by their "back" button or by
-- Escape.
local function back(window)
    ui.button("back", function() gui.close(window) end)
end
local SETTINGS = { back = "main" }

-- The screen sizes offered; a new one takes effect at the next start or
-- graphics reset (the pending-changes dialog offers it).
local SIZES = { { 800, 600 }, { 1024, 768 }, { 1280, 720 }, { 1920, 1080 } }

gui.window("video", function()
    ui.panel(function()
        CAPI.uivlist(0.015, function()
            CAPI.uilabel("video", 1.5, 1, 0.8, 0.3)
            ui.switch("fullscreen", "fullscreen")
            ui.switch("vertical sync", "vsync")
            ui.slider("gamma", "gamma", 30, 300)
            CAPI.uitable(2, 0.01, function()
                for _, size in ipairs(SIZES) do
                    local w, h = size[1], size[2]
                    ui.button(w .. "x" .. h, function()
                        CAPI.setvar("scr_w", w)
                        CAPI.setvar("scr_h", h)
                    end, 0.2)
                end
            end)
            back("video")
        end)
    end)
end, SETTINGS)

gui.window("sound", function()
    ui.panel(function()
        CAPI.uivlist(0.015, function()
            CAPI.uilabel("sound", 1.5, 1, 0.8, 0.3)
            ui.slider("volume", "soundvol", 0, 255)
            ui.slider("music", "musicvol", 0, 255)
            back("sound")
        end)
    end)
end, SETTINGS)

-- The settings changed since the last reset that need one.
gui.window("changes", function()
    ui.panel(function()
        CAPI.uivlist(0.015, function()
            CAPI.uilabel("These changes need a restart of their part:")
            for _, desc in ipairs(CAPI.getchanges()) do CAPI.uilabel(desc, 1, 1, 1, 0.5) end
            CAPI.uihlist(0.02, function()
                ui.button("apply now", function() gui.hide("changes") CAPI.applychanges() end)
                ui.button("later", function() gui.hide("changes") end)
            end)
        end)
    end)
end)

-- Asked by a quit while the map has unsaved edits; the answer ends the
-- program or keeps it running.
gui.window("can_quit", function()
    ui.panel(function()
        CAPI.uivlist(0.015, function()
            CAPI.uilabel("The map has unsaved edits.", 1.2, 1, 0.6, 0.3)
            CAPI.uilabel("Quit anyway?")
            CAPI.uihlist(0.02, function()
                ui.button("quit", function() CAPI.force_quit() end, 0.2)
                ui.button("cancel", function() gui.hide("can_quit") end, 0.2)
            end)
        end)
    end)
end)

-- The edit-mode panel at the top of the screen: the editor's commands and
-- the textures used last. It leaves the mouse to mouselook.
gui.window("space", function()
    CAPI.uialign(0, -1)
    ui.panel(function()
        CAPI.uihlist(0.01, function()
            ui.button("undo", CAPI.undo, 0.12)
            ui.button("redo", CAPI.redo, 0.12)
            ui.button("copy", CAPI.copy, 0.12)
            ui.button("paste", CAPI.paste, 0.12)
            for slot = 0, 4 do CAPI.uislotview(slot, 0.05, 0.05) end
            ui.button("play", CAPI.edittoggle, 0.12)
        end)
    end)
end, { nofocus = true })

-- The players while the scoreboard key is held.
gui.window("scoreboard", function()
    ui.panel(function()
        CAPI.uivlist(0.01, function()
            CAPI.uilabel("players", 1.2, 1, 0.8, 0.3)
            CAPI.uitable(2, 0.04, function()
                for uid, entity in pairs(entity_store.get_all()) do
                    if entity._class == "player" then
                        CAPI.uilabel(tostring(entity._name or "unnamed"))
                        CAPI.uilabel(tostring(uid), 1, 0.6, 0.6, 0.6)
                    end
                end
            end)
        end)
    end)
end, { nofocus = true })
