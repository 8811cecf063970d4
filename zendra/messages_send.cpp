// The sends to the server and the registration of all message types. Sends
// to the server are queued with the client's messages. The code, name and
// format of each come from its type in the catalogue.
#include "editing_system.h"
#include "editor.h"
#include "message_sending.h"
#include "message_system.h"
#include "messages.h"
#include "gameprotocol.h"

namespace MessageSystem
{
    // T is named by the caller, the field types are deduced. The fields must match T::FORMAT in
    // number, order and type, since the format is what tells addmsg how to read them.
    template<class T, class... Fields> static void toserver(Fields... fields)
    {
        logsending<T>();
        game::addmsg(T::CODE, T::FORMAT, fields...);
    }

    // ------------------------------------------------------------------------
    // Client to server

    void send_RequestServerMessageToAll(const char *message) { toserver<RequestServerMessageToAll>(message); }
    void send_LoginRequest() { toserver<LoginRequest>(); }
    void send_RequestCurrentScenario() { toserver<RequestCurrentScenario>(); }
    void send_RestartMap() { toserver<RestartMap>(); }

    void send_NewEntityRequest(const char *_class, float x, float y, float z, const char *stateData)
    {
        // The mark is set as soon as the request is made, without waiting for the server's answer.
        EditingSystem::madeChanges = true;
        toserver<NewEntityRequest>(_class, tox16(x), tox16(y), tox16(z), stateData);
    }

    void send_StateDataChangeRequest(int uniqueId, int keyProtocolId, const char *value)
    {
        // State data also change during normal play, so only a change made in edit mode counts as
        // an edit.
        if(editmode) EditingSystem::madeChanges = true;
        toserver<StateDataChangeRequest>(uniqueId, keyProtocolId, value);
    }

    // Unlike the reliable request, this one leaves madeChanges alone even in edit mode.
    void send_UnreliableStateDataChangeRequest(int uniqueId, int keyProtocolId, const char *value)
    {
        toserver<UnreliableStateDataChangeRequest>(uniqueId, keyProtocolId, value);
    }

    void send_ActiveEntitiesRequest(const char *scenarioCode) { toserver<ActiveEntitiesRequest>(scenarioCode); }

    void send_RequestLogicEntityRemoval(int uniqueId)
    {
        // A removal counts as an edit whether or not edit mode is on, as a new entity does.
        EditingSystem::madeChanges = true;
        toserver<RequestLogicEntityRemoval>(uniqueId);
    }

    void send_SoundToServer(int soundId) { toserver<SoundToServer>(soundId); }
    void send_EditModeC2S(int mode) { toserver<EditModeC2S>(mode); }
    void send_RequestMap() { toserver<RequestMap>(); }

    void send_DoClick(int button, int down, float x, float y, float z, int uniqueId)
    {
        // The coordinates are converted with tox16, as in every send here that carries a position.
        toserver<DoClick>(button, down, tox16(x), tox16(y), tox16(z), uniqueId);
    }

    void send_RequestPrivateEditMode() { toserver<RequestPrivateEditMode>(); }

    // ------------------------------------------------------------------------

    namespace MessageManager
    {
        // Has to run before messages are received, so that their types are known.
        void registerAll()
        {
// The catalogue calls this macro once for each of its entries. Only the name is used: it creates
// one object of that type and hands it to the registry, and nothing here deletes it. A new entry
// in the catalogue is thus registered without a change here.
#define REGISTER(name, code, dir, format) registerMessageType(new name);
            MESSAGE_CATALOGUE(REGISTER)
#undef REGISTER
        }
    }
}
