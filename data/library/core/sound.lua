-- The table sound: the engine's sound services as the engine calls them back.
sound = sound or {}

function sound.reset() return CAPI.resetsound() end
