// The typed messages of the logic-entity protocol: codes 1001 to 1035 in the
// game stream, each a code followed by its fields in one fixed order. Each
// side keeps a table from code to message type; the packet parsers hand it
// every code they do not handle themselves.
#ifndef KORVEX_MESSAGE_SYSTEM_H
#define KORVEX_MESSAGE_SYSTEM_H

#include "cube.h"

namespace MessageSystem
{
    // Every received text field has room for this many characters.
    enum { MAXMESSAGETEXT = 5000 };

    struct MessageType
    {
        int type_code;
        const char *type_name;

        MessageType(int code, const char *name) : type_code(code), type_name(name) {}
        virtual ~MessageType() {}

        // Reads the fields from p (just after the code) and acts on them.
        // A type that this side does not handle cannot know its fields'
        // length: it ends the packet (see refuse below).
        virtual void receive(int receiver, int sender, ucharbuf &p);

        // Reads a text field; a text longer than its buffer refuses the
        // message and ends the packet. False when refused.
        bool gettext(char *text, ucharbuf &p);
        // Ends the parse of the packet: nothing after a refused message can
        // be read as messages. The overread flag tells the server to drop
        // the sender ("end of packet").
        void refuse(ucharbuf &p, const char *why);
    };

    namespace MessageManager
    {
        void registerMessageType(MessageType *newMessageType);
        void registerAll();
        // False for a code no type is registered for; p is left untouched then.
        bool receive(int type, int receiver, int sender, ucharbuf &p);
        MessageType *find(int type);
        // Frees every registered type (end of program, tests).
        void clear();
    }

    // Coordinates travel as sixteenths of a unit, truncated toward zero.
    static inline int tox16(float v) { return int(v * 16); }
    static inline float fromx16(int v) { return v * 0.0625f; }
}

#endif
