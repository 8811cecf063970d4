/*
 * Checks the console variables: how they are registered, clamped, overridden, reset and looked up.
 * Some tests build var::cvar records directly and others go through the registration macros and
 * functions, which enter them in a shared table. The fixture saves the global switches and sets
 * known values before each test, because flags and overrides depend on them. Registered variables
 * stay in the table between tests, so their names are unique to this code. The test that destroys
 * the table runs in a child process.
 */
#include "cube.h"
#include "stdoutcapture.h"

#include <gtest/gtest.h>

namespace
{
    // Counts calls of countchange. SetUp resets it, so a test sees its own calls alone.
    int changes = 0;
    int seenvalue = 0;
    void countchange() { changes++; }

    // Restores the global switches and the log threshold every test touches.
    struct VarsTest : ::testing::Test
    {
        // These initialisers run when the fixture is constructed, before SetUp changes the
        // switches, so they hold the outside values.
        bool savedoverride = var::overridevars;
        bool savedpersist = var::persistvars;
        int savedlevel = logger::current_level;
        void SetUp() override { changes = 0; var::overridevars = false; var::persistvars = true; logger::current_level = logger::WARNING; }
        void TearDown() override
        {
            var::overridevars = savedoverride;
            var::persistvars = savedpersist;
            logger::current_level = savedlevel;
        }
    };
}

// The declaration macros every unit uses.
VARP(vars_test_macro, 0, 7, 10);
// The last argument is code that runs on a change. It copies the variable, which shows whether the
// new value was already stored by then.
VARF(vars_test_callback, 0, 1, 100, seenvalue = vars_test_callback);
FVARP(vars_test_fmacro, 0, 0.5f, 1);
SVARP(vars_test_smacro, "text");

TEST_F(VarsTest, MacrosRegisterAndShareStorage)
{
    var::cvar *i = var::get("vars_test_macro"), *f = var::get("vars_test_fmacro"), *s = var::get("vars_test_smacro");
    ASSERT_TRUE(i && f && s);
    EXPECT_EQ(vars_test_macro, 7);
    // The name a macro defines refers to the record's own current value, so C++ code and lookups
    // by name share one storage.
    EXPECT_EQ(&vars_test_macro, &i->curv.i);
    EXPECT_EQ(&vars_test_fmacro, &f->curv.f);
    EXPECT_EQ(&vars_test_smacro, &s->curv.s);
    EXPECT_STREQ(vars_test_smacro, "text");
    EXPECT_EQ(i->type, VAR_I);
    EXPECT_EQ(f->type, VAR_F);
    EXPECT_EQ(s->type, VAR_S);
    EXPECT_EQ(i->flags, VAR_PERSIST);

    var::cvar *cb = var::get("vars_test_callback");
    ASSERT_TRUE(cb);
    // The second argument asks for the callback, the third for clamping to the range.
    cb->set(42, true, true);
    EXPECT_EQ(seenvalue, 42);   // the callback runs after the value is stored
    EXPECT_EQ(vars_test_callback, 42);
    cb->set(1, false, false);
}

TEST_F(VarsTest, ReversedRangeMakesReadOnlyVariable)
{
    // The arguments are minimum, value and maximum. A minimum of 10 above a maximum of 0 marks the
    // variable read-only, and the two are swapped so that the stored range is in order.
    int *iv = var::regivar("vars_test_readonly", 10, 5, 0);
    float *fv = var::regfvar("vars_test_freadonly", 2.0f, 1.5f, -2.0f);
    var::cvar *i = var::get("vars_test_readonly"), *f = var::get("vars_test_freadonly");
    ASSERT_TRUE(i && f);
    EXPECT_EQ(*iv, 5);
    EXPECT_TRUE(i->flags & VAR_READONLY);
    EXPECT_EQ(i->minv.i, 0);
    EXPECT_EQ(i->maxv.i, 10);
    EXPECT_EQ(*fv, 1.5f);
    EXPECT_TRUE(f->flags & VAR_READONLY);
    EXPECT_EQ(f->minv.f, -2.0f);
    EXPECT_EQ(f->maxv.f, 2.0f);

    EXPECT_FALSE(var::get("vars_test_macro")->flags & VAR_READONLY);
}

TEST_F(VarsTest, StorageConstructorsPointAtCurrentValue)
{
    int *ip = nullptr;
    float *fp = nullptr;
    char **sp = nullptr;
    // The constructor writes the address of the current value into the caller's pointer, which is
    // how the macros get their storage.
    var::cvar i("a", 0, 3, 9, &ip, nullptr, VAR_HEX);
    var::cvar f("b", 0.0f, 0.25f, 1.0f, &fp, nullptr, 0);
    var::cvar s("c", "def", &sp, nullptr, 0);
    EXPECT_EQ(ip, &i.curv.i);
    EXPECT_EQ(fp, &f.curv.f);
    EXPECT_EQ(sp, &s.curv.s);
    EXPECT_EQ(i.oldv.i, 3);
    EXPECT_EQ(i.flags, VAR_HEX);
    EXPECT_EQ(f.oldv.f, 0.25f);
    // Two copies of their own, so freeing one never touches the other.
    EXPECT_STREQ(s.curv.s, "def");
    EXPECT_STREQ(s.oldv.s, "def");
    EXPECT_NE(s.curv.s, s.oldv.s);

    // A null text stays null and does not become an empty string, so readers must be ready for it.
    var::cvar none("d", nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(none.curv.s, nullptr);
    EXPECT_EQ(none.oldv.s, nullptr);
}

TEST_F(VarsTest, ClampingReportsTheRange)
{
    // Clamping and its message depend on the third argument of set: with it 300 becomes 255,
    // without it 300 is stored as it is. Values on the limits are accepted silently.
    struct { int value; bool doclamp; int stored; const char *message; } cases[] = {
        { 300, true, 255, "[[ERROR]] - Variable soundvol only accepts values of range 0 to 255.\n" },
        { -5, true, 0, "[[ERROR]] - Variable soundvol only accepts values of range 0 to 255.\n" },
        { 255, true, 255, "" },
        { 0, true, 0, "" },
        { 300, false, 300, "" },
    };
    var::cvar v("soundvol", 0, 255, 255, nullptr, nullptr, 0);
    for(auto &c : cases)
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(capturestdout([&] { v.set(c.value, false, c.doclamp); }), c.message);
        EXPECT_EQ(v.curv.i, c.stored);
    }

    var::cvar f("gamma", 0.5f, 1.0f, 2.0f, nullptr, nullptr, 0);
    EXPECT_EQ(capturestdout([&] { f.set(3.0f, false, true); }),
              "[[ERROR]] - Variable gamma only accepts values of range 0.500000 to 2.000000.\n");
    EXPECT_EQ(f.curv.f, 2.0f);
    f.set(0.75f, false, true);
    EXPECT_EQ(f.curv.f, 0.75f);
}

TEST_F(VarsTest, ScriptCreatedVariables)
{
    // A variable without a range has -1 as both limits, for ints and floats alike.
    var::cvar i("made", 5, false);
    EXPECT_EQ(i.type, VAR_I);
    EXPECT_EQ(i.minv.i, -1);
    EXPECT_EQ(i.maxv.i, -1);
    EXPECT_EQ(i.oldv.i, 5);
    EXPECT_EQ(i.vfun, nullptr);
    // Never clamped, even though the range is -1..-1.
    EXPECT_EQ(capturestdout([&] { i.set(100000, true, true); }), "");
    EXPECT_EQ(i.curv.i, 100000);

    var::cvar f("madef", 0.5f, false);
    EXPECT_EQ(f.minv.f, -1.0f);
    f.set(7.5f, true, true);
    EXPECT_EQ(f.curv.f, 7.5f);

    var::cvar s("mades", "v", false), n("maden", (const char *)nullptr, false);
    EXPECT_STREQ(s.curv.s, "v");
    EXPECT_EQ(s.oldv.s, nullptr);
    EXPECT_EQ(n.curv.s, nullptr);

    // They own a copy of their name: the script's text may go away.
    char name[] = "scratch";
    var::cvar owned(name, 1, false);
    name[0] = 'X';
    EXPECT_STREQ(owned.name, "scratch");
}

TEST_F(VarsTest, PersistFlagOfScriptCreatedVariables)
{
    // A record persists only when the global switch is on and it is not temporary. The other three
    // combinations leave the alias flag alone.
    struct { bool persistvars, temporary; int flags; } cases[] = {
        { true, false, VAR_ALIAS | VAR_PERSIST },
        { true, true, VAR_ALIAS },
        { false, false, VAR_ALIAS },
        { false, true, VAR_ALIAS },
    };
    for(auto &c : cases)
    {
        var::persistvars = c.persistvars;
        var::cvar i("p", 1, c.temporary), f("p", 1.0f, c.temporary), s("p", "x", c.temporary);
        EXPECT_EQ(i.flags, c.flags);
        EXPECT_EQ(f.flags, c.flags);
        EXPECT_EQ(s.flags, c.flags);
    }
}

TEST_F(VarsTest, OverridesAreUndoneByReset)
{
    // An override switched on globally, and one built into the variable.
    struct { bool overridevars; int flags; } cases[] = { { true, 0 }, { false, VAR_OVERRIDE } };
    for(auto &c : cases)
    {
        var::overridevars = c.overridevars;
        var::cvar v("o", 0, 1, 10, nullptr, countchange, c.flags);
        // Each overriding assignment saves the value it replaces: 3 saves 1, then 4 saves 3. The
        // reset therefore gives 3, not the initial 1, and clears the flag, so the second reset
        // does nothing.
        v.set(3, false, true);
        v.set(4, false, true);
        EXPECT_TRUE(v.flags & VAR_OVERRIDEN);
        v.reset();
        // Back to the value from just before the latest overriding assignment.
        EXPECT_EQ(v.curv.i, 3);
        EXPECT_FALSE(v.flags & VAR_OVERRIDEN);
        v.reset();
        EXPECT_EQ(v.curv.i, 3);
    }
    EXPECT_EQ(changes, 0);   // reset never calls the callback

    var::overridevars = true;
    var::cvar f("of", 0.0f, 0.5f, 1.0f, nullptr, nullptr, 0);
    f.set(0.25f, false, true);
    f.reset();
    EXPECT_EQ(f.curv.f, 0.5f);
}

TEST_F(VarsTest, ResetWithoutOverrideChangesNothing)
{
    var::cvar v("plain", 0, 1, 10, nullptr, nullptr, 0);
    v.set(6, false, true);
    EXPECT_FALSE(v.flags & VAR_OVERRIDEN);
    // Without the overridden flag there is nothing to undo, so 6 stays.
    v.reset();
    EXPECT_EQ(v.curv.i, 6);

    var::cvar s("plains", "a", nullptr, nullptr, 0);
    s.set("b", false);
    s.reset();
    EXPECT_STREQ(s.curv.s, "b");
}

TEST_F(VarsTest, StringOverridesAndSelfAssignment)
{
    var::cvar s("os", "a", nullptr, countchange, 0);
    var::overridevars = true;
    s.set("b", false);
    // The current text is now "c" and the saved one "b".
    s.set("c", true);
    EXPECT_EQ(changes, 1);
    // Assigning the variable's own texts must not read freed memory.
    s.set(s.curv.s, false);
    // The previous line saved "c" over "b", so both texts are "c" here.
    s.set(s.oldv.s, false);
    EXPECT_STREQ(s.curv.s, "c");
    s.set(nullptr, false);
    EXPECT_EQ(s.curv.s, nullptr);
    // Null is a value like any other: assigning it saved "c", and the reset brings that back.
    s.reset();
    EXPECT_STREQ(s.curv.s, "c");

    s.set("d", false);
    s.set(nullptr, false);
    s.reset();
    EXPECT_STREQ(s.curv.s, "d");
}

TEST_F(VarsTest, ChangeCallbackRunsOnlyWhenAsked)
{
    var::cvar i("ci", 0, 0, 10, nullptr, countchange, 0);
    var::cvar f("cf", 0.0f, 0.0f, 1.0f, nullptr, countchange, 0);
    var::cvar s("cs", "", nullptr, countchange, 0);
    i.set(1, false, true);
    f.set(0.5f, false, true);
    s.set("x", false);
    EXPECT_EQ(changes, 0);
    capturestdout([&] { i.set(20, true, true); });   // clamped values still announce the change
    // The value is 0.5 already. The callback follows the argument and not a comparison with the
    // old value.
    f.set(0.5f, true, false);
    s.set("y", true);
    EXPECT_EQ(changes, 3);
}

TEST_F(VarsTest, ClearRestoresRegisteredVariables)
{
    // References to the live storage, so the values after clear are read without another lookup.
    int &v = *var::regivar("vars_test_clear", 0, 2, 10);
    char *&s = *var::regsvar("vars_test_sclear", "map");
    var::overridevars = true;
    var::get("vars_test_clear")->set(8, false, true);
    var::get("vars_test_sclear")->set("other", false);
    // The switch matters while assigning. clear goes by the flag each variable received then, so
    // it works with the switch off.
    var::overridevars = false;
    var::clear();
    EXPECT_EQ(v, 2);
    EXPECT_STREQ(s, "map");
}

TEST_F(VarsTest, LookupIsExactAndCaseSensitive)
{
    var::regivar("vars_test_Case", 0, 1, 2);
    EXPECT_NE(var::get("vars_test_Case"), nullptr);
    EXPECT_EQ(var::get("vars_test_case"), nullptr);
    EXPECT_EQ(var::get("vars_test_Cas"), nullptr);
    EXPECT_EQ(var::get("no such variable anywhere"), nullptr);
    EXPECT_EQ(var::get(nullptr), nullptr);
}

TEST_F(VarsTest, SecondRegistrationGetsStorageOfItsOwn)
{
    // The table keeps the first record under a name. The second caller still gets working storage,
    // but a lookup never leads to it.
    int *first = var::regivar("vars_test_twice", 0, 1, 10);
    int *second = var::regivar("vars_test_twice", 0, 5, 10);
    ASSERT_NE(first, second);
    EXPECT_EQ(*second, 5);
    *second = 9;
    EXPECT_EQ(*first, 1);
    EXPECT_EQ(&var::get("vars_test_twice")->curv.i, first);

    // A script-created record under a taken name is kept, not lost.
    char name[] = "vars_test_twice";
    // regvar returns the record it was given, even though the name goes on leading to the first
    // one.
    var::cvar *made = var::regvar(name, new var::cvar(name, 3, false));
    EXPECT_EQ(made->curv.i, 3);
    EXPECT_EQ(&var::get("vars_test_twice")->curv.i, first);
}

TEST_F(VarsTest, TableKeysOutliveTheCallersText)
{
    char name[] = "vars_test_scriptkey";
    var::regvar(name, new var::cvar(name, 11, false));
    // Overwrites the caller's text but keeps its terminator. The lookup works only if the table's
    // key is the record's own copy of the name.
    memset(name, 'z', sizeof(name) - 1);
    var::cvar *v = var::get("vars_test_scriptkey");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->curv.i, 11);
}

// flush ends every variable's life, so it runs in a child process.
TEST(VarsFlushDeathTest, FlushDestroysEverythingAndTheTable)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child registers names twice, so there are records the table does not list, and flush has
    // to deal with those too. Its exit code tells whether the table and the lookups were empty
    // afterwards.
    EXPECT_EXIT(
        {
            var::regivar("vars_test_dup", 0, 1, 2);
            var::regivar("vars_test_dup", 0, 1, 2);
            var::regsvar("vars_test_sdup", "x");
            var::regsvar("vars_test_sdup", nullptr);
            char name[] = "vars_test_alias";
            var::regvar(name, new var::cvar(name, "text", false));
            var::regvar(name, new var::cvar(name, "again", false));
            var::flush();
            bool gone = !var::vars && !var::get("vars_test_dup") && !var::get("vars_test_macro");
            var::flush();   // a second flush finds nothing to do
            exit(gone ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
