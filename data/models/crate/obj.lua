-- The crate of the demo map: one OBJ part with its skin; it blocks
-- movement as a box.
obj.load("crate.obj")
obj.skin("*", "skin.png")
CAPI.mdlcollide(1)
