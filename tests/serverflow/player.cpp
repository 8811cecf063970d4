/*
 * Decodes the packets an ENet peer has collected into typed messages and drives that peer until an
 * awaited one turns up. Servicing fills peer.received, readnew turns the packets past the parsed
 * mark into entries of got, and the waiting methods search got from its size at their start.
 * Connect comes first, then login, which learns the scenario code. A pointer from last points into
 * got, so reading more can invalidate it.
 */
#include "player.h"

#include <map>

namespace serverflow
{
    // The fields after the code of each message a server sends, 'i' for a
    // number and 's' for a text.
    static const std::map<int, std::string> &layouts()
    {
        static const std::map<int, std::string> table = {
            { PERSONALSERVERMESSAGE, "ss" }, { YOURUNIQUEID, "i" }, { LOGINRESPONSE, "ii" },
            { PREPAREFORNEWSCENARIO, "s" }, { NOTIFYABOUTCURRENTSCENARIO, "ss" }, { STATEDATAUPDATE, "iisi" },
            { UNRELIABLESTATEDATAUPDATE, "iisi" }, { NOTIFYNUMENTITIES, "i" }, { ALLACTIVEENTITIESSENT, "" },
            { LOGICENTITYCOMPLETENOTIFICATION, "iiss" }, { LOGICENTITYREMOVAL, "i" },
            { EXTENTCOMPLETENOTIFICATION, "issiiiiiii" }, { INITS2C, "ii" }, { SOUNDTOCLIENTS, "ii" },
            { 1025, "si" }, { 1026, "iiisi" }, { 1027, "isi" }, { EDITMODES2C, "ii" }, { 1032, "iiiiii" },
            { 1033, "iiiiii" }, { NOTIFYPRIVATEEDITMODE, "" },
            // The server's chat text of the game stream.
            { 32, "s" },
        };
        return table;
    }

    // One packet can hold several messages back to back: 1005, 1, 1 becomes a message of code 1005
    // with numbers { 1, 1 }, and reading goes on from there.
    static void readpacket(const std::vector<uint8_t> &data, std::vector<message> &into)
    {
        rawnet::reader r(data);
        while(!r.done() && !r.overread)
        {
            message m;
            m.code = r.i();
            auto layout = layouts().find(m.code);
            if(layout == layouts().end())
            {
                into.push_back(m);
                return;
            }
            for(char f : layout->second)
            {
                if(f == 'i') m.numbers.push_back(r.i());
                else m.texts.push_back(r.s());
            }
            // A message cut short by the end of the packet is dropped.
            if(!r.overread) into.push_back(m);
        }
    }

    void player::readnew()
    {
        // The mark also moves past packets of other channels, so none is looked at twice.
        for(; parsed < peer.received.size(); parsed++)
            if(peer.received[parsed].chan == 1) readpacket(peer.received[parsed].data, got);
    }

    bool player::connect(int port)
    {
        peer.connect(port);
        if(!waitfor(INITS2C)) return false;
        cn = last(INITS2C)->numbers[0];
        return true;
    }

    void player::service()
    {
        peer.service();
        if(alongside) alongside();
    }

    void player::pump(int ms)
    {
        rawnet::pumpuntil([&] { service(); }, [] { return false; }, ms);
        readnew();
    }

    bool player::waitfor(int code, int timeout)
    {
        // Messages already in got do not count. That is why login looks up YOURUNIQUEID with last:
        // it may have been read along with the response.
        size_t from = got.size();
        auto arrived = [&] {
            readnew();
            for(size_t i = from; i < got.size(); i++) if(got[i].code == code) return true;
            return peer.disconnected;
        };
        // A disconnect ends the wait early, and the second test turns that into false.
        return rawnet::pumpuntil([&] { service(); }, arrived, timeout) && !peer.disconnected;
    }

    std::vector<message> player::all(int code) const
    {
        std::vector<message> found;
        for(const message &m : got) if(m.code == code) found.push_back(m);
        return found;
    }

    const message *player::last(int code) const
    {
        // The test comes before the decrement, so i runs from size - 1 down to 0 and an empty got
        // is never indexed.
        for(size_t i = got.size(); i-- > 0;) if(got[i].code == code) return &got[i];
        return nullptr;
    }

    bool player::login()
    {
        send(rawnet::bytes().i(LOGINREQUEST));
        if(!waitfor(LOGINRESPONSE) || !last(YOURUNIQUEID)) return false;
        uid = last(YOURUNIQUEID)->numbers[0];
        send(rawnet::bytes().i(REQUESTCURRENTSCENARIO));
        if(!waitfor(NOTIFYABOUTCURRENTSCENARIO)) return false;
        scenario = last(NOTIFYABOUTCURRENTSCENARIO)->texts[1];
        return true;
    }

    std::vector<message> player::entities(const std::string &code, int timeout)
    {
        size_t from = got.size();
        send(rawnet::bytes().i(ACTIVEENTITIESREQUEST).s(code));
        auto ended = [&] {
            readnew();
            for(size_t i = from; i < got.size(); i++)
                if(got[i].code == ALLACTIVEENTITIESSENT || got[i].code == PERSONALSERVERMESSAGE) return true;
            return peer.disconnected;
        };
        // On a timeout or a disconnect the caller gets what came, perhaps nothing, and must check
        // the last code.
        rawnet::pumpuntil([&] { service(); }, ended, timeout);
        return std::vector<message>(got.begin() + from, got.end());
    }
}
