-- The core script library. The engine runs this file once, right after it
-- has made the script state and filled CAPI; each module fills one of the
-- tables or functions the engine calls into.
require("core.vectors")
require("core.engine")
require("core.variables")
require("core.entity_classes")
require("core.entity_store")
require("core.characters")
require("core.models")
require("core.input")
require("core.gui")
require("core.sound")
require("core.hooks")
