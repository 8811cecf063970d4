-- The players' figure (written by tools/makeiqm.cpp): legs, body, head and
-- arms on seven joints, standing 60 units tall in its file (15 once the
-- model scale applies), facing along its x axis. It walks while it moves,
-- and falls as a ragdoll of its feet, hips and head when it dies.
iqm.load("player.iqm")
iqm.skin("*", "skin.png")
iqm.anim("idle|edit|lag|taunt|win|lose|jump|sink|swim|pain", "player.iqm:idle", 2)
iqm.anim("forward|backward|left|right", "player.iqm:walk", 8)
iqm.anim("dying|dead", "player.iqm:dying", 4)
iqm.tag("head", "tag_head", 0, 0, 5, 0, 0, 0)

CAPI.rdvert(0, 5, 2, 3)
CAPI.rdvert(0, -5, 2, 3)
CAPI.rdvert(0, 0, 30, 4)
CAPI.rdvert(0, 0, 56, 4)
CAPI.rdtri(0, 1, 2)
CAPI.rdtri(2, 3, 1)
CAPI.rdjoint(0, 0, "0", "1", "2")
CAPI.rdjoint(1, 1, "2", "3", "")
CAPI.rdlimitdist(0, 1, 8, 12)
CAPI.rdlimitdist(2, 3, 24, 28)
CAPI.rdlimitdist(0, 3, 50, 58)
