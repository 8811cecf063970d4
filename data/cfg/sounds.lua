-- The game's sounds, registered at start-up in slot order
-- (CAPI.registersound(name, volume)): the engine plays the first seven by
-- number. The files are under data/sounds/ (made by tools/makesounds.py).
CAPI.registersound("korvex/jump", 100)        -- a jump
CAPI.registersound("korvex/land", 100)        -- landing after a fall
CAPI.registersound("korvex/splash_in", 100)   -- going into water
CAPI.registersound("korvex/splash_out", 100)  -- coming out of water
CAPI.registersound("korvex/burn", 100)        -- coming out of lava
CAPI.registersound("korvex/menuclick", 100)   -- a menu item chosen
CAPI.registersound("korvex/underwater", 100)  -- under water
