// A server script's sound: the server plays nothing and tells every client
// to play it, as nobody's.
#include "serverapi.h"
#include "outbox.h"

namespace
{
    enum { SOUNDTOCLIENTS = 1024 };

    struct sounds : recordedsends {};
}

TEST_F(sounds, PlaysoundTellsEveryClientTheSoundWithNoOriginator)
{
    struct { const char *args; int sound; } cases[] = { { "3", 3 }, { "", 0 }, { "nil", 0 }, { "'7'", 7 } };
    for(auto &c : cases)
    {
        SCOPED_TRACE(c.args);
        sendtap::clear();
        std::string log;
        EXPECT_EQ(scriptrun::eval(std::string("return CAPI.playsound(") + c.args + ")", log), "");
        std::vector<int> reached;
        loopv(sendtap::outbox)
        {
            const vector<uchar> &d = sendtap::outbox[i]->data;
            rawnet::reader r(d.getbuf(), d.length());
            EXPECT_EQ(r.i(), SOUNDTOCLIENTS);
            EXPECT_EQ(r.i(), c.sound);
            EXPECT_EQ(r.i(), -1) << "no client played it";
            reached.push_back(sendtap::outbox[i]->cn);
        }
        EXPECT_EQ(reached, (std::vector<int> { 0, 1, 2 }));
    }
    // A sound that is no number is the script's error, and nothing is sent.
    sendtap::clear();
    std::string log;
    EXPECT_NE(scriptrun::eval("return CAPI.playsound({})", log).find("error: "), std::string::npos);
    EXPECT_EQ(sendtap::outbox.length(), 0);
}
