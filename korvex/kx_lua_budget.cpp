#include "cube.h"
#include "kx_lua_budget.h"
#include "kx_lua_coroutines.h"
#include "kx_lua_cputimer.h"
#include "kx_lua_gate.h"
#include "kx_lua_memory.h"
#include "stoprequest.h"

extern "C"
{
#include <lauxlib.h>
}

namespace lua
{
    namespace budget
    {
        // Instructions between two looks at the budget, and before the
        // first one of a call, which arms the timer: most calls end sooner
        // and never pay for it. A frame's call, whose time is short, has it
        // armed from its start.
        enum { STRIDE = 10000, FIRSTSTRIDE = 100 };
        static const long long LIMIT = (long long)MILLIONS * 1000000, FRAMELIMIT = (long long)FRAMEMILLIONS * 1000000;
        static const long long NANOS = (long long)SECONDS * 1000000000, FRAMENANOS = (long long)FRAMEMS * 1000000;

        standing now = { 0, 0, RUNNING, 0, LIMIT };
        volatile sig_atomic_t timeup = 0;
        static bool framecall = false, frame = false, usercall = false, overran = false;
        // Calls with a budget set aside for them run now (finalizers).
        static int asides = 0;
        // The program's state, whose threads the timer's signal hooks.
        static lua_State *mainstate = nullptr;
        static string lastnamed = "";

        static void onsteps(lua_State *state, lua_Debug *);

        // Makes every thread of the running call look at the budget at its
        // next instruction. Safe in a signal handler and in the allocator:
        // lua_sethook only sets the thread's fields. Outside a call there
        // is nothing to tell (and the state may be closed).
        static void interrupt()
        {
            if(!now.depth) return;
            if(mainstate) lua_sethook(mainstate, onsteps, LUA_MASKCOUNT, 1);
            for(int i = 0; i < coroutines::resumers(); i++)
            {
                if(lua_State *t = coroutines::resumer(i)) lua_sethook(t, onsteps, LUA_MASKCOUNT, 1);
                if(lua_State *t = coroutines::resumed(i)) lua_sethook(t, onsteps, LUA_MASKCOUNT, 1);
            }
        }

        static void ontimeup()
        {
            timeup = 1;
            interrupt();
        }

        static void onrefusal()
        {
            if(!now.depth || now.cause == SIGNALLED) return;
            now.cause = OUTOFMEMORY;
            interrupt();
        }

        static int megabytes() { return frame ? int(FRAMEMEGABYTES) : int(MEGABYTES); }

        static void arm()
        {
            cputimer::arm(frame ? FRAMENANOS : NANOS);
        }

        // What the call ran past.
        static void pushbudget(lua_State *state)
        {
            if(now.cause == OUTOFMEMORY && memory::atceiling())
                lua_pushfstring(state, "the scripts' memory reached its ceiling of %d megabytes", int(memory::CEILINGMEGABYTES));
            else if(now.cause == OUTOFMEMORY) lua_pushfstring(state, "it ran past its budget of %d megabytes of memory", megabytes());
            else if(frame)
                lua_pushfstring(state, "it ran past the budget of one frame (%d million instructions or %d milliseconds)",
                                int(FRAMEMILLIONS), int(FRAMEMS));
            else if(now.cause == TIMEDOUT) lua_pushfstring(state, "it ran past its budget of %d seconds of the processor", int(SECONDS));
            else lua_pushfstring(state, "it ran past its budget of %d million instructions", int(MILLIONS));
        }

        // Pushes "NAMED stopped: WHY" for the script who names, and keeps
        // whom it named.
        static void pushnamed(lua_State *state, const gate::author &who)
        {
            switch(who.kind)
            {
                case gate::author::MAP:
                    formatstring(lastnamed)(" of map %s", who.name);
                    lua_pushfstring(state, "script of map %s stopped: ", who.name);
                    break;
                case gate::author::USER:
                    formatstring(lastnamed)(" of user script %s", who.name);
                    lua_pushfstring(state, "user script %s stopped: ", who.name);
                    break;
                default:
                    lastnamed[0] = '\0';
                    lua_pushliteral(state, "script stopped: ");
                    break;
            }
            pushbudget(state);
            lua_concat(state, 2);
        }

        // Raised where the script is: at level 0 in the hook, at level 1 (the
        // caller) in a C function. Every thread of the call is made to raise
        // it again at its next instruction.
        static void raisestop(lua_State *state, int level)
        {
            memory::raising(true);
            interrupt();
            luaL_where(state, level);
            if(now.cause == SIGNALLED) lua_pushliteral(state, "script stopped: the program is stopping");
            else
            {
                gate::author who;
                gate::whoruns(state, who);
                pushnamed(state, who);
            }
            lua_concat(state, 2);
            memory::raising(false);
            lua_error(state);
        }

        // When the time is up: whether it binds what runs. A call the user
        // made goes on, for another spell, unless code of a map runs in it.
        static bool timebinds(lua_State *state)
        {
            if(!usercall || gate::activemap(state)) return true;
            timeup = 0;
            arm();
            return false;
        }

        // Gives the running call the cause of its stop, if it has one now.
        static bool stopping(lua_State *state)
        {
            if(now.cause != RUNNING) return true;
            if(stoprequest::received() != now.signalsatstart) now.cause = SIGNALLED;
            else if(now.steps > now.limit) now.cause = OVERRAN;
            else if(timeup && timebinds(state)) now.cause = TIMEDOUT;
            return now.cause != RUNNING;
        }

        static void onsteps(lua_State *state, lua_Debug *)
        {
            if(!now.depth) return;
            int count = lua_gethookcount(state);
            // The first look of a call, or of a thread that the timer, the
            // allocator or an earlier stop hooked at every instruction.
            if(count == FIRSTSTRIDE || count == STRIDE) now.steps += count;
            if(!cputimer::armed()) arm();
            if(stopping(state))
            {
                // From now on at every instruction, in whatever catches it.
                lua_sethook(state, onsteps, LUA_MASKCOUNT, 1);
                raisestop(state, 0);
            }
            if(count != STRIDE) lua_sethook(state, onsteps, LUA_MASKCOUNT, STRIDE);
        }

        void stopat(lua_State *state, int level)
        {
            if(!now.depth || !stopping(state)) return;
            lua_sethook(state, onsteps, LUA_MASKCOUNT, 1);
            raisestop(state, level);
        }

        void reserve(lua_State *state, size_t bytes)
        {
            if(!now.depth || !memory::wouldpass(bytes)) return;
            memory::refuse(bytes);
            if(now.cause == RUNNING) now.cause = OUTOFMEMORY;
            stopat(state, 1);
        }

        void pushstop(lua_State *state, int function, bool maprights)
        {
            gate::author who;
            gate::whosefunction(state, function, maprights, who);
            memory::raising(true);
            pushnamed(state, who);
            memory::raising(false);
        }

        // Lua runs a message handler inside the raise that calls it, and the
        // stop is raised from the hook, where no hook runs: a handler would
        // run there unstopped. xpcall's handlers therefore step aside for
        // the stop, which passes through them unchanged.
        static int l_handler(lua_State *state)
        {
            if(now.cause != RUNNING) return 1;
            lua_pushvalue(state, lua_upvalueindex(1));
            lua_insert(state, 1);
            lua_call(state, lua_gettop(state) - 1, 1);
            return 1;
        }

        static int l_xpcall(lua_State *state)
        {
            luaL_checkany(state, 2);
            lua_settop(state, 2);
            lua_pushvalue(state, lua_upvalueindex(1));
            lua_pushvalue(state, 1);
            lua_pushvalue(state, 2);
            lua_pushcclosure(state, l_handler, 1);
            lua_call(state, 2, LUA_MULTRET);
            return lua_gettop(state) - 2;
        }

        void install(lua_State *state)
        {
            mainstate = state;
            stoprequest::onrequest(interrupt);
            if(!cputimer::install(ontimeup))
                logger::log(logger::WARNING, "no timer of the processor's time: script calls are bounded by their steps alone\n");
            lua_sethook(state, onsteps, LUA_MASKCOUNT, STRIDE);
            lua_getglobal(state, "xpcall");
            lua_pushcclosure(state, l_xpcall, 1);
            lua_setglobal(state, "xpcall");
        }

        lua_State *newstate()
        {
            return memory::newstate(onrefusal);
        }

        call::call(lua_State *state, bool foruser) : outermost(now.depth++ == 0), state(state)
        {
            if(!outermost) return;
            frame = framecall;
            usercall = foruser && !frame;
            now.steps = 0;
            now.limit = frame ? FRAMELIMIT : LIMIT;
            now.cause = RUNNING;
            now.signalsatstart = stoprequest::received();
            timeup = 0;
            memory::begincall((size_t)megabytes() << 20);
            if(frame) arm();
            lua_sethook(state, onsteps, LUA_MASKCOUNT, frame ? STRIDE : FIRSTSTRIDE);
        }

        call::~call()
        {
            now.depth--;
            if(!outermost) return;
            cputimer::disarm();
            memory::endcall();
            overran = now.cause == OVERRAN || now.cause == TIMEDOUT || now.cause == OUTOFMEMORY;
            // Not inside the collector, where finalizers run.
            bool frees = now.cause == OUTOFMEMORY && !asides;
            now.cause = RUNNING;
            timeup = 0;
            // What the stopped call built is garbage now; the collector
            // may have been stopped by a script.
            if(frees)
            {
                lua_gc(state, LUA_GCRESTART, 0);
                lua_gc(state, LUA_GCCOLLECT, 0);
            }
        }

        setaside::setaside() : kept(now.depth > 0)
        {
            asides++;
            if(!kept) return;
            heldtime = cputimer::remaining();
            cputimer::disarm();
            held = now;
            heldtimeup = timeup;
            heldframe = frame;
            helduser = usercall;
            heldframecall = framecall;
            copystring(heldnamed, lastnamed, sizeof(heldnamed));
            heldmemory = memory::save();
            now.depth = 0;
            timeup = 0;
            framecall = false;
        }

        setaside::~setaside()
        {
            asides--;
            if(!kept) return;
            now = held;
            timeup = heldtimeup;
            frame = heldframe;
            usercall = helduser;
            framecall = heldframecall;
            copystring(lastnamed, heldnamed);
            memory::restore(heldmemory);
            if(heldtime > 0) cputimer::arm(heldtime);
            // A call that was stopped, or whose time ran out meanwhile,
            // stops at its next instruction.
            if(now.cause != RUNNING || timeup || !heldtime) interrupt();
        }

        perframe::perframe() : was(framecall) { framecall = true; }
        perframe::~perframe() { framecall = was; }

        bool overranlast() { return overran; }

        const char *lastauthor() { return lastnamed; }
    }
}
