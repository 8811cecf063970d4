// The table of message types by code, the dispatch of received codes, and
// the one reading of a message's fields that every handler starts with.
#include "message_system.h"
#include "cube.h"

namespace MessageSystem
{
    // The format is kept by pointer, not copied, and fields points into the same string, so that
    // string must outlive the type. For a message to clients, "riss" leaves "ss": the r and the
    // code's own i are skipped.
    MessageType::MessageType(int code, const char *name, const char *format, direction dir)
        : type_code(code), type_name(name), format(format), fields(fieldletters(format, dir))
    {
        // Null marks a text buffer not made yet: readfields allocates on it, and the destructor
        // may delete[] an entry that was never used.
        loopi(MAXFIELDS)
        {
            numbers[i] = 0;
            texts[i] = nullptr;
        }
    }

    MessageType::~MessageType()
    {
        loopi(MAXFIELDS) delete[] texts[i];
    }

    void MessageType::receive(int receiver, int sender, ucharbuf &p)
    {
        logger::log(logger::ERROR, "Trying to receive a message, but no handler present: %s (%d)\r\n", type_name, type_code);
        refuse(p, "no handler on this side");
    }

    void MessageType::refuse(ucharbuf &p, const char *why)
    {
        logger::log(logger::ERROR, "MessageSystem: refusing %s (%d): %s; the rest of the packet is dropped\r\n", type_name, type_code, why);
        p.forceoverread();
    }

    bool MessageType::readfields(ucharbuf &p)
    {
        logger::log(logger::DEBUG, "MessageSystem: Receiving a message of type %s (%d)\r\n", type_name, type_code);
        for(int i = 0; fields[i]; i++)
        {
            // Numbers and texts share one index: the fields "iiss" land in numbers[0], numbers[1],
            // texts[2] and texts[3]. The static_assert in each catalogue type keeps i within
            // MAXFIELDS.
            if(fields[i] != 's')
            {
                numbers[i] = getint(p);
                continue;
            }
            if(!texts[i]) texts[i] = new char[MAXMESSAGETEXT];
            if(!getstring(texts[i], p, MAXMESSAGETEXT))
            {
                refuse(p, "text too long");
                return false;
            }
        }
        // What was read before a failure stays in the arrays, so a handler must stop on false.
        if(!p.overread()) return true;
        refuse(p, "message cut short");
        return false;
    }

    // Needs three number fields in a row, so i is at most MAXFIELDS - 3. Stored values 24, -8 and
    // 0 give 1.5, -0.5 and 0.
    vec MessageType::position(int i) const
    {
        return vec(fromx16(numbers[i]), fromx16(numbers[i + 1]), fromx16(numbers[i + 2]));
    }

    namespace MessageManager
    {
        static hashtable<int, MessageType *> messageTypes(1024);

        // Takes ownership of a type made with new. On a duplicate code the new object is deleted
        // here, so the caller must not use its pointer afterwards.
        void registerMessageType(MessageType *newMessageType)
        {
            logger::log(logger::DEBUG, "MessageSystem: Registering message %s (%d)\r\n", newMessageType->type_name, newMessageType->type_code);
            if(messageTypes.access(newMessageType->type_code))
            {
                logger::log(logger::ERROR, "MessageSystem: %s (%d) is registered already (!messageTypes.access(newMessageType->type_code)); the first stays\r\n",
                    newMessageType->type_name, newMessageType->type_code);
                delete newMessageType;
                return;
            }
            messageTypes.access(newMessageType->type_code, newMessageType);
        }

        MessageType *find(int type)
        {
            MessageType **entry = messageTypes.access(type);
            return entry ? *entry : nullptr;
        }

        bool handledhere(int type)
        {
            MessageType *handler = find(type);
            return handler && handler->handledhere();
        }

        bool receive(int type, int receiver, int sender, ucharbuf &p)
        {
            logger::log(logger::DEBUG, "MessageSystem: Trying to handle a message, type/sender:: %d/%d\r\n", type, sender);
            logger::logindent indent(logger::DEBUG);
            MessageType *handler = find(type);
            if(!handler)
            {
                logger::log(logger::DEBUG, "Message type not found in our extensions to Mekel: %d\r\n", type);
                return false;
            }
            // True reports only that a type was found: a handler that refuses the message shows it
            // through the overread flag of p, not through this result.
            handler->receive(receiver, sender, p);
            logger::log(logger::DEBUG, "MessageSystem: message successfully handled\r\n");
            return true;
        }

        void clear()
        {
            // The table holds bare pointers, so the types must be deleted while the entries can
            // still be walked.
            enumerate(messageTypes, MessageType *, type, delete type);
            messageTypes.clear();
        }
    }
}
