// How a connection of either host weathers a lossy link. ENet doubles a
// reliable packet's resend wait at every resend, without bound: on a link
// that loses two fifths of its packets, one packet lost ten times running
// (itself or its acknowledgement) waits minutes, holds back everything
// behind it on its channel meanwhile, and ends the connection whatever the
// time-outs say, since its own wait then outgrows them. Each host bounds
// the wait after every service, as TCP does.
#ifndef KORVEX_PEERLINK_H
#define KORVEX_PEERLINK_H

#include <enet/enet.h>

// How long a connection that gets no answer is kept (milliseconds): ENet
// ends it once PEER_TIMEOUT_MAX passed without any acknowledgement, or
// PEER_TIMEOUT_MIN once one reliable packet's wait grew PEER_TIMEOUT_LIMIT
// times over (which the bounded waits never let happen). ENet's own figures
// (32, 5 s, 30 s) end a connection that loses two fifths of its packets
// within seconds.
enum { PEER_TIMEOUT_LIMIT = 1 << 10, PEER_TIMEOUT_MIN = 20000, PEER_TIMEOUT_MAX = 40000 };
// The shortest a bounded resend wait gets (milliseconds): a frame that
// takes longer than the last round trip must not resend what is on its way.
enum { RESEND_FLOOR = 200 };

// Gives a peer of either host those figures.
void keeplossypeer(ENetPeer *peer);
// No reliable packet of the host's peers waits longer to go again than one
// of its peer's round trips with their spread (RESEND_FLOOR at least).
void boundresends(ENetHost *host);
// Whether the peer has acknowledged every reliable packet sent to it, with
// none waiting to go.
bool acknowledgedall(const ENetPeer &peer);

#endif
