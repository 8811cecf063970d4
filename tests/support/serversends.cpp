#include "serversends.h"

#include "channels.h"
#include "message_system.h"
#include "messages.h"
#include "netclient.h"
#include "packetbuf.h"
#include "sendtap.h"
#include "stdoutcapture.h"

namespace serversends
{
    namespace
    {
        struct recorder : sendtap::transport
        {
            std::string bytes;
            bool send(int cn, int chan, bool reliable, vector<uchar> &data) override
            {
                bytes.append((const char *)data.getbuf(), size_t(data.length()));
                return true;
            }
            // One client, the receiver of every send.
            int numclients() override { return 1; }
        };
    }

    std::string bytes(const std::function<void()> &send)
    {
        recorder r;
        sendtap::transport *before = sendtap::tap;
        sendtap::tap = &r;
        send();
        sendtap::tap = before;
        return r.bytes;
    }

    void arrive(const std::function<void()> &send)
    {
        // The client's handlers, registered as the client registers them at its start.
        enum { YOURUNIQUEID = 1004 };
        if(!MessageSystem::MessageManager::find(YOURUNIQUEID)) capturestdout([] { MessageSystem::MessageManager::registerAll(); });
        std::string b = bytes(send);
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
        arrive([&] { MessageSystem::send_LogicEntityCompleteNotification(cn < 0 ? 0 : cn, cn, uid, klass, statedata); });
    }
}
