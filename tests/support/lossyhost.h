// A host behind a lossy link, for tests that need a connection to lose
// packets: a network namespace of its own, joined to this one by a veth
// pair, whose side drops a share of the packets it sends and receives at
// random (nftables). A program started under run() is on that host and
// listens on address. It needs root and the ip and nft programs; without
// them, or where the kernel refuses a namespace, why() says what failed.
#ifndef KORVEX_TEST_LOSSYHOST_H
#define KORVEX_TEST_LOSSYHOST_H

#include <string>
#include <vector>

namespace lossyhost
{
    struct host
    {
        std::string name, address;

        // Both directions lose percent of their packets.
        explicit host(int percent);
        ~host();
        host(const host &) = delete;
        host &operator=(const host &) = delete;

        // Empty when the host is up, else what failed.
        const std::string &why() const { return failure; }
        // The loss of both directions from now on; false when refused.
        bool setloss(int percent);
        // argv run on the host (ip netns exec).
        std::vector<std::string> run(const std::vector<std::string> &argv) const;

    private:
        std::string failure, outside, inside;
        bool made = false;
        // Runs one step of the set-up; false, with why() set, when it failed.
        bool step(const std::vector<std::string> &argv);
    };
}

#endif
