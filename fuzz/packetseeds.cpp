/*
 * Builds the byte strings that seeds are made of by running the game's own encoders. Messages that
 * go through a send are caught by sent(), which puts a recorder in the global sendtap::tap while a
 * callback runs; edit() and edits() work through it. The other pieces are encoded into a local
 * buffer and copied out by bytesof(), zero bytes included.
 */
#include "packetseeds.h"

#include "clientqueue.h"
#include "editor.h"
#include "game.h"
#include "gamecodes.h"
#include "sendtap.h"
#include "network_system.h"
#include "octa.h"

namespace packetseeds
{
    namespace
    {
        // Joins the data of successive sends in order; client, channel and reliability are not
        // kept, so a caller that needs them must state them itself.
        struct recorder : sendtap::transport
        {
            std::string bytes;
            bool send(int cn, int chan, bool reliable, vector<uchar> &data) override
            {
                bytes.append((const char *)data.getbuf(), size_t(data.length()));
                return true;
            }
            // Two clients, for the sends to every client.
            int numclients() override { return 2; }
        };

        std::string bytesof(const vector<uchar> &b) { return std::string((const char *)b.getbuf(), size_t(b.length())); }
    }

    std::string sent(void (*send)())
    {
        recorder r;
        sendtap::tap = &r;
        send();
        // The recorder lives on this stack frame, so the tap must let go of it before the return.
        // Only what is sent before send() returns is caught.
        sendtap::tap = nullptr;
        return r.bytes;
    }

    std::string ints(std::initializer_list<int> values)
    {
        vector<uchar> b;
        for(int v : values) putint(b, v);
        return bytesof(b);
    }

    std::string text(int code, const char *s)
    {
        vector<uchar> b;
        putint(b, code);
        sendstring(s, b);
        return bytesof(b);
    }

    selinfo selection(int x, int y, int z, int sx, int sy, int sz, int grid)
    {
        selinfo sel;
        sel.o = ivec(x, y, z);
        sel.s = ivec(sx, sy, sz);
        sel.grid = grid;
        sel.orient = 4;
        sel.cx = sel.cy = 0;
        // The extent across the face counts two for each cell: 2 by 2 cells give 4 by 4, starting
        // from 0.
        sel.cxs = sx * 2;
        sel.cys = sy * 2;
        sel.corner = 0;
        return sel;
    }

    // sent() takes a plain function pointer, which a capturing lambda cannot become, so edit()
    // passes its arguments through these.
    static int editop, editargs[3];

    std::string edit(int op, int arg1, int arg2, int arg3)
    {
        editop = op;
        editargs[0] = arg1;
        editargs[1] = arg2;
        editargs[2] = arg3;
        return sent([] { game::queueedit(selection(512, 512, 448, 2, 2, 1, 32), editop, editargs[0], editargs[1], editargs[2]); });
    }

    std::vector<namededit> edits()
    {
        return {
            { "face", edit(EDIT_FACE, 1, 0, 0) }, { "tex", edit(EDIT_TEX, 2, 0, 0) }, { "mat", edit(EDIT_MAT, 1, 0, 0) },
            { "flip", edit(EDIT_FLIP, 0, 0, 0) }, { "copy-paste", edit(EDIT_COPY, 0, 0, 0) + edit(EDIT_PASTE, 0, 0, 0) },
            { "rotate", edit(EDIT_ROTATE, 1, 0, 0) }, { "replace", edit(EDIT_REPLACE, 1, 2, 1) },
            { "delcube", edit(EDIT_DELCUBE, 0, 0, 0) }, { "remip", edit(EDIT_REMIP, 0, 0, 0) },
        };
    }

    std::string position(int cn, const vec &o)
    {
        // A throwaway entity, filled only to be quantized.
        fpsent d;
        d.clientnum = cn;
        d.o = o;
        d.vel = vec(10, -3, 0);
        d.yaw = 45;
        NetworkSystem::PositionUpdater::QuantizedInfo q;
        q.generateFrom(&d);
        vector<uchar> b;
        putint(b, N_POS);
        q.applyToBuffer(b);
        return bytesof(b);
    }

    std::string clipboard()
    {
        selinfo sel = selection(512, 512, 448, 4, 4, 2, 16);
        editinfo *e = nullptr;
        mpcopy(e, sel, false);
        int unpacked = 0, packed = 0;
        uchar *data = nullptr;
        vector<uchar> b;
        // When nothing was copied or packed, the buffer stays empty and so does the result.
        if(e && packeditinfo(e, unpacked, data, packed))
        {
            putint(b, unpacked);
            putint(b, packed);
            b.put(data, packed);
        }
        delete[] data;
        freeeditinfo(e);
        return bytesof(b);
    }
}
