// What a server sends this client, encoded by the program's own sends and
// handed to the client's parse as a packet from the network: the client
// then holds what it holds after a login (its number, its unique id, its
// player's entity and rights) because it was told, not because a test set
// it.
#ifndef KORVEX_TEST_SERVERSENDS_H
#define KORVEX_TEST_SERVERSENDS_H

#include <functional>
#include <string>

namespace serversends
{
    // The bytes the sends write while send runs; nothing leaves the machine.
    std::string bytes(const std::function<void()> &send);
    // Those bytes parsed by the client as they arrive on the messages channel.
    void arrive(const std::function<void()> &send);

    // The greeting with the client's number and its unique id; then the
    // login's answer, local for a player of the server's own machine.
    void greet(int cn, int uid);
    void login(int cn, int uid, bool local = false);
    // A logic entity, whole: its client number (-1 for none), unique id,
    // class and state data (a JSON object).
    void entity(int cn, int uid, const char *klass, const char *statedata = "{}");
}

#endif
