/*
 * Feeds the client with messages made by the server's send functions, without a connection.
 * bytes() records what the sends put in the outbox, arrive() wraps those bytes in one packet for
 * the client's parser, and the remaining functions choose which messages to send.
 */
#include "serversends.h"

#include "channels.h"
#include "message_system.h"
#include "messagetypes.h"
#include "messages.h"
#include "netclient.h"
#include "outbox.h"
#include "packetbuf.h"
#include "stdoutcapture.h"

namespace serversends
{
    // Kept by the outbox while the sends run, then taken out of it.
    std::string bytes(const std::function<void()> &send)
    {
        bool wasrecording = sendtap::recording;
        int wasclients = sendtap::numclients, from = sendtap::outbox.length();
        sendtap::recording = true;
        sendtap::numclients = 1;
        send();
        std::string b;
        // Only entries added by send() are taken, and the caller now owns them. With 2 entries
        // there before and 3 added, index 2 is removed three times and the first 2 stay.
        while(sendtap::outbox.length() > from)
        {
            sendtap::sent *s = sendtap::outbox.remove(from);
            b.append((const char *)s->data.getbuf(), size_t(s->data.length()));
            delete s;
        }
        sendtap::recording = wasrecording;
        sendtap::numclients = wasclients;
        return b;
    }

    void arrive(const std::function<void()> &send)
    {
        messagetypes::need();
        std::string b = bytes(send);
        // ENet copies the bytes here. All messages sent in one call share this packet.
        ENetPacket *packet = enet_packet_create(b.data(), b.size(), ENET_PACKET_FLAG_RELIABLE);
        capturestdout([&] {
            packetbuf p(packet);
            game::parsepacketclient(CHAN_MESSAGES, p);
        });
        enet_packet_destroy(packet);
    }

    void greet(int cn, int uid)
    {
        arrive([&] {
            MessageSystem::send_InitS2C(cn, cn, MessageSystem::PROTOCOL_VERSION);
            MessageSystem::send_YourUniqueId(cn, uid);
        });
    }

    void login(int cn, int uid, bool local)
    {
        greet(cn, uid);
        arrive([&] { MessageSystem::send_LoginResponse(cn, true, local); });
    }

    void entity(int cn, int uid, const char *klass, const char *statedata)
    {
        // The first argument cannot be -1, so an entity without a client is sent to client 0 while
        // still carrying -1 as its own number.
        arrive([&] { MessageSystem::send_LogicEntityCompleteNotification(cn < 0 ? 0 : cn, cn, uid, klass, statedata); });
    }
}
