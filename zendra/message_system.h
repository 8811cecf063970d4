// The typed messages of the logic-entity protocol: codes 1001 to 1036 in the
// game stream, each a code followed by its fields in one fixed order. Each
// side keeps a table from code to message type; the packet parsers hand it
// every code they do not handle themselves.
#ifndef KORVEX_MESSAGE_SYSTEM_H
#define KORVEX_MESSAGE_SYSTEM_H

#include "cube.h"
#include "gamehooks.h"

namespace MessageSystem
{
    // Every received text field has room for this many characters.
    enum { MAXMESSAGETEXT = 5000 };

    // The program a message travels to.
    enum direction { TO_CLIENT, TO_SERVER, TO_CLIENT_AND_SERVER };

    // The letters of a format that stand for fields: a leading "r" only
    // makes the send reliable, and a format sent to clients names the code
    // itself as its first "i" (sendf writes it; addmsg writes it unasked).
    constexpr const char *fieldletters(const char *format, direction dir)
    {
        if(*format == 'r') format++;
        return dir != TO_SERVER && *format == 'i' ? format + 1 : format;
    }

    constexpr int fieldcount(const char *format, direction dir)
    {
        int n = 0;
        for(const char *f = fieldletters(format, dir); *f; f++) n++;
        return n;
    }

    struct MessageType
    {
        enum { MAXFIELDS = 10 };

        int type_code;
        const char *type_name;
        const char *format;     // as passed to sendf or game::addmsg

        MessageType(int code, const char *name, const char *format, direction dir);
        virtual ~MessageType();
        MessageType(const MessageType &) = delete;
        MessageType &operator=(const MessageType &) = delete;

        // Reads the fields from p (just after the code) and acts on them.
        // A type that this side does not handle ends the packet (see
        // refuse below): its sender has no business sending it.
        virtual void receive(int receiver, int sender, ucharbuf &p);
        // Whether this side has a receive of its own for the type. A peer
        // that sends a type the other side handles is not speaking the
        // protocol: its packet parser drops it before dispatch.
        virtual bool handledhere() const { return false; }

        // Ends the parse of the packet: nothing after a refused message can
        // be read as messages. The overread flag tells the server to drop
        // the sender ("end of packet").
        void refuse(ucharbuf &p, const char *why);

    protected:
        // Logs the receipt and reads every field in catalogue order. A
        // message cut short by the end of the packet, or with a text longer
        // than its buffer, is refused: false, and the handler acts on none
        // of it.
        bool readfields(ucharbuf &p);

        // Field i (counting from 0 after the code) as read by readfields.
        int number(int i) const { return numbers[i]; }
        const char *text(int i) const { return texts[i] ? texts[i] : ""; }
        // Three coordinates in sixteenths from field i on.
        vec position(int i) const;

    private:
        const char *fields;
        int numbers[MAXFIELDS];
        // One buffer per text field, made at the first receipt and kept, so
        // that a pointer to the last received text stays valid.
        char *texts[MAXFIELDS];
    };

    namespace MessageManager
    {
        void registerMessageType(MessageType *newMessageType);
        void registerAll();
        // False for a code no type is registered for; p is left untouched then.
        bool receive(int type, int receiver, int sender, ucharbuf &p);
        MessageType *find(int type);
        // Whether code names a registered type that this side receives.
        bool handledhere(int type);
    }

    // Coordinates travel as sixteenths of a unit, truncated toward zero.
    static inline int tox16(float v) { return int(v * 16); }
    static inline float fromx16(int v) { return v * 0.0625f; }
}

#endif
