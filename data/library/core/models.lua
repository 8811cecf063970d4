-- Models for scripts: the engine's animation numbers by the names model
-- scripts give them, the words that go with an animation, the ways of
-- culling a draw, and how characters are drawn: their model where their
-- feet are, the way they face, with the animation their movement gives and
-- a blob shadow that follows them.
models = {
    -- In the engine's order; a model script names them so, with a space
    -- for each underscore.
    anims = {
        dead = 0, dying = 1, idle = 2, forward = 3, backward = 4, left = 5, right = 6,
        hold1 = 7, hold2 = 8, hold3 = 9, hold4 = 10, hold5 = 11, hold6 = 12, hold7 = 13,
        attack1 = 14, attack2 = 15, attack3 = 16, attack4 = 17, attack5 = 18, attack6 = 19, attack7 = 20,
        pain = 21, jump = 22, sink = 23, swim = 24, edit = 25, lag = 26, taunt = 27, win = 28, lose = 29,
        gun_idle = 30, gun_shoot = 31, vwep_idle = 32, vwep_shoot = 33, shield = 34, powerup = 35,
        mapmodel = 36, trigger = 37,
    },
    -- How an animation plays, added to its number; a second animation
    -- (for the parts below the first's) is its number times SECONDARY.
    LOOP = 128, START = 256, END = 512, REVERSE = 1024, SECONDARY = 2048,
    RAGDOLL = 134217728,
    -- Which tests may leave a draw out.
    CULL_VFC = 1, CULL_DIST = 2, CULL_OCCLUDED = 4, CULL_QUERY = 8,
    -- A blob shadow under the model, cached where it stands or redone as
    -- it moves.
    SHADOW = 16, DYNSHADOW = 32,
}

-- Body states and ways of standing, as the engine numbers them.
local DEAD, FALL = 1, 1

local methods = {}

-- The animation a character's movement gives: dying once dead, swimming or
-- sinking in water, the jump after a tenth of a second in the air, walking
-- the way it moves, else standing.
function methods:movement_animation()
    local a = models.anims
    if self.clientstate == DEAD then return a.dying end
    local moving = self.move ~= 0 or self.strafe ~= 0
    if (self.inwater or 0) ~= 0 and self.physstate <= FALL then
        local rising = self.velocity[3] + self.falling[3] > 0
        return ((moving or rising) and a.swim or a.sink) + models.LOOP
    end
    if self.timeinair > 100 then return a.jump + models.END end
    if self.move > 0 then return a.forward + models.LOOP end
    if self.strafe ~= 0 then return (self.strafe > 0 and a.left or a.right) + models.LOOP end
    if self.move < 0 then return a.backward + models.LOOP end
    return a.idle + models.LOOP
end

-- Draws the character's model, its animation played from when it began
-- (models face along their x axis, a character with yaw 0 along y).
function methods:render()
    local name = self.model_name
    if type(name) ~= "string" or name == "" then return end
    local anim = self:movement_animation()
    if anim ~= rawget(self, "_shown_animation") then
        rawset(self, "_shown_animation", anim)
        rawset(self, "_shown_since", CAPI.getmillis())
    end
    local at = self.position
    CAPI.rendermodel(self, name, anim, at[1], at[2], at[3], self.yaw + 90, 0,
                     models.CULL_VFC + models.CULL_OCCLUDED + models.CULL_QUERY + models.DYNSHADOW,
                     rawget(self, "_shown_since"))
end

for _, name in ipairs({ "character", "player" }) do
    local class = entity_classes.get_class(name)
    for k, f in pairs(methods) do class.methods[k] = f end
end
