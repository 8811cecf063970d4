// A player of the tests' own against a real server: an ENet peer that
// speaks the typed messages from their byte layout alone, logs in, follows
// the scenario and reads every message the server sends it, in order.
#ifndef KORVEX_TEST_SERVERFLOW_PLAYER_H
#define KORVEX_TEST_SERVERFLOW_PLAYER_H

#include "rawpeer.h"

#include <functional>
#include <string>
#include <vector>

namespace serverflow
{
    // The codes of the typed messages, as the protocol numbers them.
    enum
    {
        PERSONALSERVERMESSAGE = 1001, REQUESTSERVERMESSAGETOALL = 1002, LOGINREQUEST = 1003, YOURUNIQUEID = 1004,
        LOGINRESPONSE = 1005, PREPAREFORNEWSCENARIO = 1006, REQUESTCURRENTSCENARIO = 1007,
        NOTIFYABOUTCURRENTSCENARIO = 1008, RESTARTMAP = 1009, NEWENTITYREQUEST = 1010, STATEDATAUPDATE = 1011,
        STATEDATACHANGEREQUEST = 1012, UNRELIABLESTATEDATAUPDATE = 1013, UNRELIABLESTATEDATACHANGEREQUEST = 1014,
        NOTIFYNUMENTITIES = 1015, ALLACTIVEENTITIESSENT = 1016, ACTIVEENTITIESREQUEST = 1017,
        LOGICENTITYCOMPLETENOTIFICATION = 1018, REQUESTLOGICENTITYREMOVAL = 1019, LOGICENTITYREMOVAL = 1020,
        EXTENTCOMPLETENOTIFICATION = 1021, INITS2C = 1022, SOUNDTOSERVER = 1023, SOUNDTOCLIENTS = 1024,
        EDITMODEC2S = 1028, EDITMODES2C = 1029, REQUESTMAP = 1030, DOCLICK = 1031,
        REQUESTPRIVATEEDITMODE = 1034, NOTIFYPRIVATEEDITMODE = 1035, NOTIFYOTHERPLAYERS = 1036
    };

    // One message as received: its code and its fields in order, numbers
    // and texts apart. A code whose layout the reader does not know ends
    // its packet and is kept with no fields.
    struct message
    {
        int code;
        std::vector<int> numbers;
        std::vector<std::string> texts;
    };

    struct player
    {
        rawnet::peer peer;
        int cn = -1, uid = -1;
        std::string scenario;
        std::vector<message> got;
        // What else runs while the player waits (other peers of the test).
        std::function<void()> alongside;

        explicit player(const char *bindip = "127.0.0.1") : peer(bindip) {}

        // Connects and waits for the greeting (InitS2C); false without one.
        bool connect(int port);
        void send(const rawnet::bytes &b) { peer.send(1, b); }
        // Services the host for ms milliseconds, reading what arrives.
        void pump(int ms);
        // Pumps until a message of code arrives (true) or timeout ms pass;
        // also false when the server disconnects the peer.
        bool waitfor(int code, int timeout = 5000);
        // The messages of a code received so far.
        std::vector<message> all(int code) const;
        const message *last(int code) const;
        // Logs in and asks for the scenario: after it, uid and scenario are
        // known. False when any step goes unanswered.
        bool login();
        // Asks for the entities of a scenario code and waits for the end
        // of them; the messages from the request on are returned.
        std::vector<message> entities(const std::string &code, int timeout = 5000);

    private:
        size_t parsed = 0;
        void readnew();
        void service();
    };
}

#endif
