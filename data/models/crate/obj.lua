-- The crate of the demo map: one OBJ part with its skin, 16 units on a
-- side in the world (its file's 16 at four times a quarter); it blocks
-- movement as a box.
obj.load("crate.obj")
obj.skin("*", "skin.png")
CAPI.mdlscale(400)
CAPI.mdlcollide(1)
