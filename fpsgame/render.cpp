// The game's passes of the client's frame: its moving entities and the
// first-person avatar, drawn by the scripts through the model interface,
// and its HUD, the queue the scripts fill.
#include "client_system.h"
#include "cube.h"
#include "gamehooks.h"
#include "models.h"
#include "rendercull.h"
#include "ui.h"
#include "scriptcall.h"
#include "clientsession.h"

namespace game
{
    void rendergame(bool mainpass)
    {
        if(!ClientSystem::loggedIn)
        {
            logger::log(logger::INFO, "Not logged in remotely, so not rendering\r\n");
            return;
        }
        startmodelbatches();
        scriptcall(STORE, "render_dynamic").arg(isthirdperson()).perframe().run(0);
        endmodelbatches();
    }

    void renderavatar() { scriptcall(STORE, "render_hud_model").perframe().run(0); }

    bool needminimap() { return !gui::mainmenu && useminimap; }

    void gameplayhud(int w, int h)
    {
        if(useminimap) ClientSystem::drawMinimap(w, h);
        ClientSystem::drawHUD(w, h);
    }

    // The console's text stays in the top eleven twelfths of the screen.
    float abovegameplayhud() { return 11.0f / 12.0f; }
}
