// The damage effects of the HUD: the red screen that lasts by the damage
// taken, and the compass of arrows that points where the damage came from.
#include "cube.h"
#include "glcaps.h"
#include "localplayer.h"
#include "renderpasses.h"
#include "shader.h"
#include "texture.h"

// The variable shares its name with the function that records damage, so
// its C++ name differs.
static int &compasson = *var::regivar("damagecompass", 0, 1, 1, nullptr, nullptr, VAR_PERSIST, __FILE__, __LINE__);
VARP(damagecompassfade, 1, 1000, 10000);
VARP(damagecompasssize, 1, 30, 100);
VARP(damagecompassalpha, 1, 25, 100);
VARP(damagecompassmin, 1, 25, 1000);
VARP(damagecompassmax, 1, 200, 1000);
int damageblendmillis = 0;
// Switching the effect off zeroes the end time, which is all that drawdamagescreen tests, so a
// screen still running ends too.
VARFP(damagescreen, 0, 1, 1, { if(!damagescreen) damageblendmillis = 0; });
VARP(damagescreenfactor, 1, 7, 100);
VARP(damagescreenalpha, 1, 45, 100);
VARP(damagescreenfade, 0, 125, 1000);
VARP(damagescreenmin, 1, 10, 1000);
VARP(damagescreenmax, 1, 100, 1000);

// Arrow strengths from 0 (no arrow) to 1, one per 45 degree sector counted from the camera's yaw
// at the time of the hit.
float dcompass[8] = { 0, 0, 0, 0, 0, 0, 0, 0 };

// Pushes the end time on from whichever is later, now or the current end, so hits add up. With the
// defaults a hit of 50 lasts 350 ms; a second one 100 ms later leaves 250 + 350 = 600 ms.
void damageblend(int n)
{
    if(!damagescreen) return;
    n = max(min(n, damagescreenmax), damagescreenmin);
    damageblendmillis = max(damageblendmillis, lastmillis) + n * damagescreenfactor;
}

// -90 becomes 270. An exact -360 gives 360 and not 0, which the % 360 in damagecompass folds back.
static float wrapangle(float a)
{
    if(a >= 360) return fmodf(a, 360);
    if(a < 0) return 360 - fmodf(-a, 360);
    return a;
}

void damagecompass(int n, const vec &loc)
{
    if(!compasson || !camera1) return;
    vec d = vec(loc).sub(camera1->o);
    float yaw = 0, pitch;
    // A source closer than 4 units gives no useful direction: yaw stays 0 and the hit counts as
    // straight ahead.
    if(d.magnitude() >= 4)
    {
        vectoyawpitch(d, yaw, pitch);
        yaw -= camera1->yaw;
    }
    // Converting a NaN or infinite yaw to int is undefined and could index outside dcompass.
    if(!std::isfinite(yaw)) return;
    // The added 22.5 centres each sector on its direction: yaw 350 gives 372 % 360 = 12, sector 0,
    // and yaw 30 gives 52, sector 1.
    int index = (int(wrapangle(yaw) + 22.5f) % 360) / 45;
    // With the defaults a hit of 10 counts as 25 and adds 0.125.
    dcompass[index] = min(dcompass[index] + max(n, damagecompassmin) / float(damagecompassmax), 1.0f);
}

static void screenquad(float w, float h)
{
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2f(0, 0); glVertex2f(0, 0);
    glTexCoord2f(1, 0); glVertex2f(w, 0);
    glTexCoord2f(0, 1); glVertex2f(0, h);
    glTexCoord2f(1, 1); glVertex2f(w, h);
    glEnd();
}

void drawdamagescreen(int w, int h)
{
    if(lastmillis >= damageblendmillis) return;
    if(defaultshader) defaultshader->set();
    glEnable(GL_TEXTURE_2D);
    static Texture *damagetex = nullptr;
    if(!damagetex) damagetex = textureload("data/textures/hud/damage.png", 3);
    glBindTexture(GL_TEXTURE_2D, damagetex->id);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    float a = damagescreenalpha / 100.0f;
    int left = damageblendmillis - lastmillis;
    // The early return keeps left above 0, so a fade time of 0 never reaches this division.
    if(left < damagescreenfade) a *= float(left) / damagescreenfade;
    // The blend function takes colour already multiplied by alpha, so the fade has to scale all
    // four components alike.
    glColor4f(a, a, a, a);
    screenquad(w, h);
    glDisable(GL_TEXTURE_2D);
    if(notextureshader) notextureshader->set();
}

void drawdamagecompass(int w, int h)
{
    int size = min(w, h);
    float radius = size * damagecompasssize / 100.0f / 2;
    bool started = false;
    loopi(8) if(dcompass[i] > 0)
    {
        if(!started)
        {
            started = true;
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glColor4f(1, 0, 0, damagecompassalpha / 100.0f);
        }
        glPushMatrix();
        glTranslatef(w / 2, h / 2, 0);
        glRotatef(45 * i, 0, 0, 1);
        // The HUD's y axis runs downwards, so this moves the arrow up from the centre before the
        // turn applies. Its tip is the local origin and its base lies towards the centre, so it
        // points outwards.
        glTranslatef(0, -radius / 2 - size / 4, 0);
        // Maps 0..1 onto 0..1 logarithmically, so that weak hits stay visible: 0.125 gives
        // log(4.875) / log(32), about 0.46.
        float v = logf(dcompass[i] * 31 + 1) / logf(32);
        glScalef(v * radius, v * radius, 0);
        glBegin(GL_TRIANGLES);
        glVertex2f(1, 1);
        glVertex2f(-1, 1);
        glVertex2f(0, 0);
        glEnd();
        glPopMatrix();
        // The fade works on the logarithmic size, so a full arrow fades in
        // damagecompassfade milliseconds whatever it held.
        v -= curtime / float(damagecompassfade);
        dcompass[i] = v > 0 ? (powf(32, v) - 1) / 31 : 0;
    }
}
