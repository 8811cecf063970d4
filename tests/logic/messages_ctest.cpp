// The message catalogue: every one of the 36 messages sent through its send
// operation, read back field by field by its format, with its code,
// reliability, channel and recipients; registration and dispatch by code.
#include "logictest.h"
#include "messages.h"
#include "editor.h"
#include "editing_system.h"
#include "playerlogin.h"

#include <functional>


namespace
{
    using namespace MessageSystem;

    struct Messages : MessageTest {};

    // A field as it travels: an integer or a text.
    struct field
    {
        // Holds either a number or a text, with the other member left at its neutral value, so
        // that comparing all three members is enough. The constructors are implicit on purpose: a
        // list such as { 12, 3, "v", 5 } turns into fields by itself, and a plain 0 picks the
        // integer one as the exact match.
        bool text;
        int number;
        std::string str;
        field(int n) : text(false), number(n) {}
        field(const char *s) : text(true), number(0), str(s) {}
        bool operator==(const field &o) const { return text == o.text && number == o.number && str == o.str; }
    };

    // Lets the test framework print the fields when two lists differ; the quotes tell the text "5"
    // from the number 5.
    std::ostream &operator<<(std::ostream &os, const field &f)
    {
        return f.text ? os << '"' << f.str << '"' : os << f.number;
    }

    // One row of the catalogue: the call that sends the message and what must be found on the wire
    // afterwards. The format also says whether the send is reliable, by its leading "r", and
    // toclient says whether it starts with the code's own "i".
    struct messagecase
    {
        int code;
        const char *name, *format;
        bool toclient;
        std::function<void()> send;
        std::vector<field> fields;   // after the code
    };

    // Reads a message back by its format: "r" is the reliable flag, each
    // "i" an integer, each "s" a text; a send to clients names its code as
    // the first "i".
    std::vector<field> readback(ucharbuf &p, const char *format, bool toclient)
    {
        // Expects the caller to have read the code already. For "riss" to a client the "r" and the
        // first "i" are skipped and two texts are read; for "riis" to the server only the "r" is
        // skipped, which leaves two integers and a text.
        std::vector<field> fields;
        const char *f = format;
        if(*f == 'r') f++;
        // To the server the code is not part of the format, so nothing is skipped there. Skipping
        // wrongly would lose a field and shift all that follow.
        if(toclient) f++;
        for(; *f; f++)
        {
            if(*f == 'i') fields.push_back(field(getint(p)));
            else if(*f == 's')
            {
                // As large as a message text may be, so a long text is not cut here; each field
                // makes its own copy before the buffer is used again.
                static char text[MAXMESSAGETEXT];
                getstring(text, p, sizeof(text));
                fields.push_back(field(text));
            }
        }
        return fields;
    }

    // A new message needs a row here as well as a new total in the test below. Coordinates are
    // listed as they travel, in sixteenths cut off towards zero: 1.5 becomes 24, -0.0625 becomes
    // -1, and -0.03, which would be -0.48, becomes 0. Flags travel as 0 and 1. Rows to clients
    // send to client 2, a number the test relies on.
    const std::vector<messagecase> &catalogue()
    {
        static const std::vector<messagecase> cases = {
            { 1001, "PersonalServerMessage", "riss", true, [] { send_PersonalServerMessage(2, "Title", "Body text"); }, { "Title", "Body text" } },
            { 1002, "RequestServerMessageToAll", "rs", false, [] { send_RequestServerMessageToAll("hello all"); }, { "hello all" } },
            { 1003, "LoginRequest", "r", false, [] { send_LoginRequest(); }, {} },
            { 1004, "YourUniqueId", "rii", true, [] { send_YourUniqueId(2, 4711); }, { 4711 } },
            { 1005, "LoginResponse", "riii", true, [] { send_LoginResponse(2, false, true); }, { 0, 1 } },
            { 1006, "PrepareForNewScenario", "ris", true, [] { send_PrepareForNewScenario(2, "sc-1"); }, { "sc-1" } },
            { 1007, "RequestCurrentScenario", "r", false, [] { send_RequestCurrentScenario(); }, {} },
            { 1008, "NotifyAboutCurrentScenario", "riss", true, [] { send_NotifyAboutCurrentScenario(2, "base/town.tar.gz", "sc-2"); }, { "base/town.tar.gz", "sc-2" } },
            { 1009, "RestartMap", "r", false, [] { send_RestartMap(); }, {} },
            { 1010, "NewEntityRequest", "rsiiis", false, [] { send_NewEntityRequest("light", 1.5f, -2.0f, 1000.0f, "{}"); }, { "light", 24, -32, 16000, "{}" } },
            { 1011, "StateDataUpdate", "riiisi", true, [] { send_StateDataUpdate(2, 12, 3, "\"v\"", 5); }, { 12, 3, "\"v\"", 5 } },
            { 1012, "StateDataChangeRequest", "riis", false, [] { send_StateDataChangeRequest(12, 3, "17"); }, { 12, 3, "17" } },
            { 1013, "UnreliableStateDataUpdate", "iiisi", true, [] { send_UnreliableStateDataUpdate(2, 13, 4, "[1]", -1); }, { 13, 4, "[1]", -1 } },
            { 1014, "UnreliableStateDataChangeRequest", "iis", false, [] { send_UnreliableStateDataChangeRequest(13, 4, "[2]"); }, { 13, 4, "[2]" } },
            { 1015, "NotifyNumEntities", "rii", true, [] { send_NotifyNumEntities(2, 300); }, { 300 } },
            { 1016, "AllActiveEntitiesSent", "ri", true, [] { send_AllActiveEntitiesSent(2); }, {} },
            { 1017, "ActiveEntitiesRequest", "rs", false, [] { send_ActiveEntitiesRequest("sc-3"); }, { "sc-3" } },
            { 1018, "LogicEntityCompleteNotification", "riiiss", true, [] { send_LogicEntityCompleteNotification(2, -1, 77, "npc", "{\"a\": 1}"); }, { -1, 77, "npc", "{\"a\": 1}" } },
            { 1019, "RequestLogicEntityRemoval", "ri", false, [] { send_RequestLogicEntityRemoval(78); }, { 78 } },
            { 1020, "LogicEntityRemoval", "rii", true, [] { send_LogicEntityRemoval(2, 78); }, { 78 } },
            { 1021, "ExtentCompleteNotification", "riissiiiiiii", true,
              [] { send_ExtentCompleteNotification(2, 79, "light", "{}", 10.0f, 20.5f, -0.0625f, 1, -2, 300, 40000); },
              { 79, "light", "{}", 160, 328, -1, 1, -2, 300, 40000 } },
            { 1022, "InitS2C", "riii", true, [] { send_InitS2C(2, 2, 1001); }, { 2, 1001 } },
            { 1023, "SoundToServer", "i", false, [] { send_SoundToServer(6); }, { 6 } },
            { 1024, "SoundToClients", "iii", true, [] { send_SoundToClients(2, 6, 3); }, { 6, 3 } },
            { 1025, "MapSoundToClients", "isi", true, [] { send_MapSoundToClients(2, "drip.ogg", 80); }, { "drip.ogg", 80 } },
            { 1026, "SoundToClientsByName", "iiiisi", true, [] { send_SoundToClientsByName(2, 1, 2, 3, "boom.ogg", 3); }, { 16, 32, 48, "boom.ogg", 3 } },
            { 1027, "SoundStopToClientsByName", "iisi", true, [] { send_SoundStopToClientsByName(2, 90, "boom.ogg", 3); }, { 90, "boom.ogg", 3 } },
            { 1028, "EditModeC2S", "ri", false, [] { send_EditModeC2S(1); }, { 1 } },
            { 1029, "EditModeS2C", "riii", true, [] { send_EditModeS2C(2, 3, 1); }, { 3, 1 } },
            { 1030, "RequestMap", "r", false, [] { send_RequestMap(); }, {} },
            { 1031, "DoClick", "riiiiii", false, [] { send_DoClick(1, 1, 10.5f, 20.0f, -0.03f, 7); }, { 1, 1, 168, 320, 0, 7 } },
            { 1032, "ParticleSplashToClients", "iiiiiii", true, [] { send_ParticleSplashToClients(2, 5, 20, 300, 1, 2, 3); }, { 5, 20, 300, 16, 32, 48 } },
            { 1033, "ParticleSplashRegularToClients", "iiiiiii", true, [] { send_ParticleSplashRegularToClients(2, 5, 20, 300, 1, 2, 3); }, { 5, 20, 300, 16, 32, 48 } },
            { 1034, "RequestPrivateEditMode", "r", false, [] { send_RequestPrivateEditMode(); }, {} },
            { 1035, "NotifyPrivateEditMode", "ri", true, [] { send_NotifyPrivateEditMode(2); }, {} },
            { 1036, "NotifyOtherPlayers", "rii", true, [] { send_NotifyOtherPlayers(2, 3); }, { 3 } },
        };
        return cases;
    }

    TEST_F(Messages, EveryMessageTravelsWithItsCodeFieldsReliabilityAndChannel)
    {
        // Gives the sends a client 2 to reach; with no clients they would leave the outbox empty.
        sendtap::numclients = 4;
        ASSERT_EQ(catalogue().size(), 36u);
        for(const messagecase &c : catalogue())
        {
            // Emptied for each row, so that the one message found is the row's own.
            sendtap::clear();
            capturestdout(c.send);
            std::vector<logictest::message> sent = logictest::sent();
            ASSERT_EQ(sent.size(), 1u) << c.name;
            logictest::message &m = sent[0];
            // A message to the server is recorded with -1 as its recipient.
            EXPECT_EQ(m.cn, c.toclient ? 2 : -1) << c.name;
            EXPECT_EQ(m.chan, 1) << c.name;
            EXPECT_EQ(m.reliable, c.format[0] == 'r') << c.name;
            ucharbuf p = m.reader();
            EXPECT_EQ(getint(p), c.code) << c.name;
            EXPECT_EQ(readback(p, c.format, c.toclient), c.fields) << c.name;
            // Reading stops exactly at the end: bytes left over would mean a field the format does
            // not name, an overread one that was never written.
            EXPECT_EQ(p.remaining(), 0) << c.name;
            EXPECT_FALSE(p.overread()) << c.name;

            // The registry must know the same code under the same name, or the receiving side
            // could not dispatch what was just sent.
            MessageType *type = MessageManager::find(c.code);
            ASSERT_NE(type, nullptr) << c.name;
            EXPECT_STREQ(type->type_name, c.name);
            EXPECT_EQ(type->type_code, c.code);
        }
    }

    // With recipient -1 a message goes to clients 0 to 3, except the one it came from, which
    // already knows. The origin is the last argument of the state and sound messages; for the edit
    // mode it is the client whose mode changed. A removal has no origin and reaches all four, as
    // does an update with origin -1.
    TEST_F(Messages, SendsToEveryClientSkipTheOrigin)
    {
        sendtap::numclients = 4;
        struct recipientcase { std::function<void()> send; std::vector<int> reached; };
        const recipientcase cases[] = {
            { [] { send_StateDataUpdate(-1, 1, 2, "x", 2); }, { 0, 1, 3 } },
            { [] { send_UnreliableStateDataUpdate(-1, 1, 2, "x", 0); }, { 1, 2, 3 } },
            { [] { send_SoundToClients(-1, 4, 3); }, { 0, 1, 2 } },
            { [] { send_SoundToClientsByName(-1, 0, 0, 0, "a", 1); }, { 0, 2, 3 } },
            { [] { send_SoundStopToClientsByName(-1, 0, "a", 1); }, { 0, 2, 3 } },
            { [] { send_EditModeS2C(-1, 1, 1); }, { 0, 2, 3 } },
            { [] { send_LogicEntityRemoval(-1, 5); }, { 0, 1, 2, 3 } },
            { [] { send_StateDataUpdate(-1, 1, 2, "x", -1); }, { 0, 1, 2, 3 } },
            // A single recipient that is the origin gets nothing.
            { [] { send_StateDataUpdate(2, 1, 2, "x", 2); }, {} },
        };
        for(const recipientcase &c : cases)
        {
            sendtap::clear();
            capturestdout(c.send);
            std::vector<int> reached;
            // Clients are reached in rising order, one recorded send for each, so the lists can be
            // compared directly.
            for(logictest::message &m : logictest::sent()) reached.push_back(m.cn);
            EXPECT_EQ(reached, c.reached);
        }
        // A server without clients: sending to all is then a loop over nobody and records no
        // message.
        sendtap::numclients = 0;
        sendtap::clear();
        send_NotifyNumEntities(-1, 3);
        EXPECT_TRUE(logictest::sent().empty()) << "no clients, nothing sent";
    }

    // madeChanges tells whether the map differs from its saved state. Adding or removing an entity
    // sets it in either mode; a state change sets it only in edit mode, and an unreliable one does
    // not set it even there.
    TEST_F(Messages, RequestsMarkTheMapAsChanged)
    {
        // The login goes out on the network, the requests to the outbox.
        playerlogin::session user;
        // While recording is on, sends end up in the outbox and the login would never reach the
        // server, so it is switched off just for the login.
        sendtap::recording = false;
        ASSERT_TRUE(user.login());
        sendtap::recording = true;
        struct markcase { std::function<void()> send; bool inedit, marks; };
        const markcase cases[] = {
            { [] { send_NewEntityRequest("light", 0, 0, 0, "{}"); }, false, true },
            { [] { send_RequestLogicEntityRemoval(3); }, false, true },
            { [] { send_StateDataChangeRequest(3, 1, "1"); }, false, false },
            { [] { send_StateDataChangeRequest(3, 1, "1"); }, true, true },
            { [] { send_UnreliableStateDataChangeRequest(3, 1, "1"); }, true, false },
        };
        for(const markcase &c : cases)
        {
            // Toggles only when the row needs the other mode. The rows are sorted by mode, so edit
            // mode is entered once, before the fourth, and kept for the fifth.
            if(editmode != c.inedit)
            {
                ASSERT_EQ(user.edittoggle(), c.inedit);
            }
            // Cleared after the toggle, so the flag shows the effect of the send alone.
            EditingSystem::madeChanges = false;
            c.send();
            EXPECT_EQ(EditingSystem::madeChanges, c.marks);
        }
        // The flag and the outbox are globals; both are left as a later test expects to find them.
        sendtap::clear();
        EditingSystem::madeChanges = false;
    }

    // 999 lies below the catalogue's codes and 1037 is the first one above them. For both, receive
    // returns false and leaves the buffer where it was, so that the caller can still read the
    // message as one of the game's own.
    TEST_F(Messages, UnknownCodesAreLeftToTheStream)
    {
        uchar raw[] = { 5, 6, 7 };
        ucharbuf p(raw, sizeof(raw));
        EXPECT_FALSE(MessageManager::receive(999, 0, 1, p));
        EXPECT_FALSE(MessageManager::receive(1037, 0, 1, p));
        EXPECT_EQ(p.len, 0);
        EXPECT_FALSE(p.overread());
    }

    // The client has no handler for what clients send: it cannot know how
    // long such a message is, so nothing after it is parsed.
    TEST_F(Messages, ACodeWithoutAHandlerEndsThePacket)
    {
        // These are the 14 rows of the catalogue that are sent to the server. A message that gains
        // a handler on the client has to leave this list.
        const int toserver[] = { 1002, 1003, 1007, 1009, 1010, 1012, 1014, 1017, 1019, 1023, 1028, 1030, 1031, 1034 };
        for(int code : toserver)
        {
            // The 5 passes for a field of the message. If only the code were skipped, the 1016
            // after it could be taken for the next message.
            vector<uchar> v;
            putint(v, 5);
            putint(v, 1016);   // would be a further message
            ucharbuf p(v.getbuf(), v.length());
            // The result is true although nothing was handled: the code is a known one, so the
            // caller must not try to read it as a message of the game stream.
            std::string log = capturestdout([&] { EXPECT_TRUE(MessageManager::receive(code, 0, 1, p)); });
            EXPECT_TRUE(contains(log, "Trying to receive a message, but no handler present: ")) << code << log;
            // The buffer is used up and marked as overread, which makes the caller's loop stop as
            // it does at a message that ends too early.
            EXPECT_EQ(p.remaining(), 0) << code;
            EXPECT_TRUE(p.overread()) << "the server drops such a sender (\"end of packet\")";
        }
    }

    // Calls the senders from Lua and reads the result off the wire, so a binding that swaps or
    // drops an argument is caught. The clients' numbers differ from the other arguments in most
    // rows to make a swap visible.
    TEST_F(Messages, TheScriptsSendersHandTheirArgumentsOn)
    {
        sendtap::numclients = 4;
        // cn is the expected recipient and also decides how the format is read: -1 is a message to
        // the server, 0 or more one to a client.
        struct bindingcase { const char *call; int code; int cn; std::vector<field> fields; const char *format; };
        // State values travel as text, so the Lua number 42 arrives as "42". Coordinates are
        // multiplied by 16 on the way, 0.5 giving 8. do_click leaves out the target's id, which is
        // then sent as 0.
        const bindingcase cases[] = {
            { "CAPI.statedata_changerequest(5, 3, 'abc')", 1012, -1, { 5, 3, "abc" }, "riis" },
            { "CAPI.statedata_changerequest(5, 3, 42)", 1012, -1, { 5, 3, "42" }, "riis" },
            { "CAPI.statedata_changerequest_unreliable(5, 3, 'x')", 1014, -1, { 5, 3, "x" }, "iis" },
            { "CAPI.do_click(2, 0, 1, 2, 3)", 1031, -1, { 2, 0, 16, 32, 48, 0 }, "riiiiii" },
            { "CAPI.particle_splash_toclients(1, 4, 10, 500, 0.5, 1, 2)", 1032, 1, { 4, 10, 500, 8, 16, 32 }, "iiiiiii" },
            { "CAPI.particle_regularsplash_toclients(1, 4, 10, 500, 0.5, 1, 2)", 1033, 1, { 4, 10, 500, 8, 16, 32 }, "iiiiiii" },
            { "CAPI.personal_servmsg(3, 'T', 'C')", 1001, 3, { "T", "C" }, "riss" },
            { "CAPI.sound_toclients_byname(0, 1, 1, 1, 'n', 2)", 1026, 0, { 16, 16, 16, "n", 2 }, "iiiisi" },
            { "CAPI.notify_numents(1, 9)", 1015, 1, { 9 }, "rii" },
            { "CAPI.le_notification_complete(1, 2, 3, 'c', 's')", 1018, 1, { 2, 3, "c", "s" }, "riiiss" },
            { "CAPI.le_removal(1, 3)", 1020, 1, { 3 }, "rii" },
            { "CAPI.statedata_update(1, 3, 4, 'v', 2)", 1011, 1, { 3, 4, "v", 2 }, "riiisi" },
            { "CAPI.statedata_update_unreliable(1, 3, 4, 'v', 2)", 1013, 1, { 3, 4, "v", 2 }, "iiisi" },
            { "CAPI.extent_notification_complete(1, 3, 'c', 's', 1, 2, 3, 4, 5, 6, 7)", 1021, 1, { 3, "c", "s", 16, 32, 48, 4, 5, 6, 7 }, "riissiiiiiii" },
            // Texts the scripts leave out travel as empty ones.
            { "CAPI.personal_servmsg(3)", 1001, 3, { "", "" }, "riss" },
            { "CAPI.statedata_changerequest(5, 3)", 1012, -1, { 5, 3, "" }, "riis" },
            { "CAPI.le_notification_complete(1, 2, 3)", 1018, 1, { 2, 3, "", "" }, "riiiss" },
        };
        for(const bindingcase &c : cases)
        {
            sendtap::clear();
            // The senders return nothing, so the result is empty; a Lua error would appear here as
            // its message and name the failing call.
            EXPECT_EQ(eval(c.call), "") << c.call;
            std::vector<logictest::message> sent = logictest::sent();
            ASSERT_EQ(sent.size(), 1u) << c.call;
            EXPECT_EQ(sent[0].cn, c.cn) << c.call;
            ucharbuf p = sent[0].reader();
            EXPECT_EQ(getint(p), c.code) << c.call;
            EXPECT_EQ(readback(p, c.format, c.cn >= 0), c.fields) << c.call;
        }
        // statedata_update to all reaches every client but the origin.
        sendtap::clear();
        // The last argument is the origin, client 2, so of the four clients 0, 1 and 3 are
        // reached.
        eval("CAPI.statedata_update(-1, 3, 4, 'v', 2)");
        std::vector<int> reached;
        for(logictest::message &m : logictest::sent()) reached.push_back(m.cn);
        EXPECT_EQ(reached, (std::vector<int> { 0, 1, 3 }));
        // A table where a number is expected raises a Lua error, which eval hands back as text.
        EXPECT_TRUE(contains(eval("CAPI.do_click({})"), "bad argument #1"));
    }
}
