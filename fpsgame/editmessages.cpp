// The edit messages of the game stream: an edit operation of this program
// turned into the message that announces it, with what replaying it costs,
// and the clipboard block that a paste may need first. Both programs queue
// them; only the client sends its queue.
#include "clientqueue.h"
#include "cube.h"
#include "editor.h"
#include "gamecodes.h"
#include "octa.h"

namespace game
{
    int needclipboard = -1;

    // In the queue, so that it reaches the server after the edits queued
    // before it and before the paste that follows.
    static void sendpacked(int inlen, const uchar *packed, int outlen)
    {
        vector<uchar> p;
        putint(p, N_CLIPBOARD);
        putint(p, inlen);
        putint(p, outlen);
        if(outlen > 0) p.put(packed, outlen);
        addencoded(p.getbuf(), p.length());
    }

    void sendclipboard()
    {
        int inlen = 0, outlen = 0;
        uchar *outbuf = nullptr;
        if(!packeditinfo(localedit, inlen, outbuf, outlen))
        {
            outbuf = nullptr;
            inlen = outlen = 0;
        }
        sendpacked(inlen, outbuf, outlen);
        delete[] outbuf;
        needclipboard = -1;
    }

    // The selection's 13 integers in their wire order.
    static void selfields(const selinfo &sel, int *v)
    {
        const int fields[] = { sel.o.x, sel.o.y, sel.o.z, sel.s.x, sel.s.y, sel.s.z, sel.grid, sel.orient,
                               sel.cx, sel.cxs, sel.cy, sel.cys, sel.corner };
        memcpy(v, fields, sizeof(fields));
    }

    // What the server charges the edit to its sender's allowance, measured
    // here as it measures it; an edit no program replays costs nothing.
    static int64_t charged(int code, const selinfo &sel, int arg1, int arg2, int arg3, const blockmeasure *paste = nullptr)
    {
        int64_t cost = replaycost(code - N_EDITF, sel, arg1, arg2, arg3, paste);
        return cost <= MAXEDITCUBES ? cost : 0;
    }

    static void sendedit(int code, const selinfo &sel, int nargs, int arg1, int arg2, int arg3, const blockmeasure *paste = nullptr)
    {
        int v[13];
        selfields(sel, v);
        int64_t cost = charged(code, sel, arg1, arg2, arg3, paste);
        switch(nargs)
        {
            case 0: addedit(cost, code, "ri9i4", v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12]); break;
            case 1: addedit(cost, code, "ri9i5", v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], arg1); break;
            case 2:
                addedit(cost, code, "ri9i6", v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], arg1, arg2);
                break;
            case 3:
                addedit(cost, code, "ri9i7", v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], arg1, arg2,
                        arg3);
                break;
        }
    }

    void queueedit(const selinfo &sel, int op, int arg1, int arg2, int arg3)
    {
        switch(op)
        {
            case EDIT_FACE: case EDIT_TEX: case EDIT_MAT: sendedit(N_EDITF + op, sel, 2, arg1, arg2, 0); break;
            case EDIT_FLIP: case EDIT_DELCUBE: sendedit(N_EDITF + op, sel, 0, 0, 0, 0); break;
            case EDIT_COPY:
                needclipboard = 0;
                sendedit(N_COPY, sel, 0, 0, 0, 0);
                break;
            case EDIT_PASTE:
            {
                if(needclipboard > 0) sendclipboard();
                blockmeasure block = measurecopy(localedit);
                sendedit(N_PASTE, sel, 0, 0, 0, 0, &block);
                break;
            }
            case EDIT_ROTATE: sendedit(N_ROTATE, sel, 1, arg1, 0, 0); break;
            case EDIT_REPLACE: sendedit(N_REPLACE, sel, 3, arg1, arg2, arg3); break;
            case EDIT_REMIP: addedit(wholeworldcost(), N_REMIP, "r"); break;
        }
    }

    void queueblock(const selinfo &sel, bool clear, int unpacked, const uchar *packed, int len)
    {
        if(clear) sendedit(N_DELCUBE, sel, 0, 0, 0, 0);
        sendpacked(unpacked, packed, len);
        blockmeasure block = measurepacked(packed, len, unpacked);
        sendedit(N_PASTE, sel, 0, 0, 0, 0, &block);
        needclipboard = 1;
    }
}
