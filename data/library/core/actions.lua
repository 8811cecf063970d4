-- Actions: what an entity does over time, one after another. Every entity
-- has an action system, a queue whose first action runs a little each
-- frame until it says it is done. A new action of the player (a key it
-- presses) clears the queue of what may be cancelled.
actions = {}

local action_methods = {}
local action_mt = { __index = action_methods }

-- An action of the given fields: execute(self, seconds) runs a step and
-- answers true when the action is done; start(self) and finish(self) run
-- once before the first step and after the last. Without execute, the
-- action lasts seconds_left seconds (0: one step). An action that is not
-- cancellable stays when the queue is cleared.
function actions.new(fields)
    local action = setmetatable({}, action_mt)
    for k, v in pairs(fields or {}) do action[k] = v end
    if action.cancellable == nil then action.cancellable = true end
    action.seconds_left = action.seconds_left or 0
    return action
end

function action_methods:start() end
function action_methods:finish() end

function action_methods:execute(seconds)
    self.seconds_left = self.seconds_left - seconds
    return self.seconds_left <= 0
end

local system_methods = {}
local system_mt = { __index = system_methods }

function actions.system(owner)
    return setmetatable({ owner = owner, queue = {} }, system_mt)
end

function system_methods:add(action)
    action.actor = self.owner
    self.queue[#self.queue + 1] = action
    return action
end

-- Runs the first action for this frame's seconds; a finished one makes
-- way for the next, which starts on the next frame.
function system_methods:manage(seconds)
    local action = self.queue[1]
    if not action then return end
    if not action.started then
        action.started = true
        action:start()
    end
    if action:execute(seconds) then
        table.remove(self.queue, 1)
        action:finish()
    end
end

-- Drops every action that may be cancelled; those that had started finish.
function system_methods:clear()
    local kept = {}
    for _, action in ipairs(self.queue) do
        if action.cancellable then
            if action.started then action:finish() end
        else
            kept[#kept + 1] = action
        end
    end
    self.queue = kept
end

function system_methods:is_empty() return #self.queue == 0 end
