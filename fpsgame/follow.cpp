// Following another player while spectating: the index of the followed
// record in the body list and the direction of the last change.
#include "cube.h"
#include "game.h"
#include "gamehooks.h"

namespace game
{
    int following = -1;
    int followdir = 0;

    void stopfollowing()
    {
        if(following < 0) return;
        following = -1;
        followdir = 0;
        conoutf("follow off");
    }

    // The first non-empty record in the direction: after the followed one,
    // or, when none is followed, from the end the direction starts at;
    // wrapping round the list. -1 when there is none.
    static int nextrecord(int dir)
    {
        int n = players.length();
        if(n <= 0 || !dir) return -1;
        int at = following >= 0 ? following + dir : (dir > 0 ? 0 : n - 1);
        for(int tried = 0; tried < n; tried++, at += dir)
        {
            at = (at % n + n) % n;
            if(players[at]) return at;
        }
        return -1;
    }

    void nextfollow(int dir)
    {
        if(!player1 || player1->state != CS_SPECTATOR || players.empty())
        {
            stopfollowing();
            return;
        }
        int next = nextrecord(dir);
        if(next < 0)
        {
            stopfollowing();
            return;
        }
        bool wasfollowing = following >= 0;
        following = next;
        followdir = dir;
        if(!wasfollowing) conoutf("follow on");
    }
}
