-- The height-map brushes of the editor, set up at start-up.

-- The default brush: a small round hill on the cursor's corner, its weight
-- falling from 3 there to nothing three vertices away.
CAPI.clearbrush()
for dx = -3, 3 do
    for dy = -3, 3 do
        local weight = 3 - math.floor(math.sqrt(dx * dx + dy * dy) + 0.5)
        if weight > 0 then CAPI.brushvert(32 + dx, 32 + dy, weight) end
    end
end
