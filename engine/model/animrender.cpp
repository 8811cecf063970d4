// Drawing an animated model: the draw entry builds the model's transform
// and the draw's light, transparency and environment map; attachments are
// linked at tags of the host's parts; each part draws its mesh group bent by
// the pitch and then its linked parts, on a stack of transforms.
#include "animmodel.h"
#include "environment.h"
#include "localplayer.h"
#include "logicentity.h"
#include "rendercull.h"
#include "renderer.h"
#include "shader.h"
#include "texture.h"

glmatrixf animmodel::matrixstack[MAXMATRIXSTACK];
int animmodel::matrixpos = 0;

namespace
{
    // The transposed rotation of m applied to a direction: the direction in
    // the space m maps from.
    vec intospace(const glmatrixf &m, const vec &v)
    {
        // The transpose undoes m only while its columns are perpendicular and of unit length,
        // which is why a model's scale is kept off the stack.
        return vec(vec(m.getcolumn(0)).dot(v), vec(m.getcolumn(1)).dot(v), vec(m.getcolumn(2)).dot(v));
    }

    vec rotatez(const vec &v, float deg)
    {
        // The angle is in degrees, counterclockwise seen from above: (1, 0, 0) turned by 90 gives
        // (0, 1, 0).
        float c = cosf(deg * RAD), s = sinf(deg * RAD);
        return vec(v.x * c - v.y * s, v.x * s + v.y * c, v.z);
    }

    // The pitch a part bends by, scaled down while an animation without
    // pitch blends in or out.
    float partpitch(const animmodel::part &p, float pitch, const animmodel::animstate &s)
    {
        float a = pitch * p.pitchscale + p.pitchoffset;
        // Limits count only when at least one is not 0. A pitch of 60 with scale 0.5 and offset 10
        // gives 40, which limits of -30 and 30 cut to 30.
        if(p.pitchmin || p.pitchmax) a = max(min(a, p.pitchmax), p.pitchmin);
        // The bend fades with the blend: at interp 0.25 it is 0.75 of its value when only the
        // current animation forbids pitch, and 0.25 when only the previous one does. It is 0 when
        // both do.
        if(s.cur.anim & ANIM_NOPITCH) a *= s.interp < 1 && s.prev.anim & ANIM_NOPITCH ? 0 : 1 - s.interp;
        else if(s.interp < 1 && s.prev.anim & ANIM_NOPITCH) a *= s.interp;
        return a;
    }

    bool pushmatrix()
    {
        // On false nothing was pushed, so the caller must not lower matrixpos. The highest entry
        // ever taken is 62.
        if(matrixstackfull()) return false;
        animmodel::matrixstack[animmodel::matrixpos + 1] = animmodel::matrixstack[animmodel::matrixpos];
        animmodel::matrixpos++;
        return true;
    }
}

void animmodel::part::render(int anim, int basetime, int basetime2, float pitch, const vec &axis, const vec &forward, dynent *d)
{
    animstate as[MAXANIMPARTS];
    render(anim, basetime, basetime2, pitch, axis, forward, d, as);
}

void animmodel::part::render(int anim, int basetime, int basetime2, float pitch, const vec &axis, const vec &forward, dynent *d,
                             animstate *as)
{
    if(!meshes) return;
    // With ANIM_REUSE the states in as must already be filled by another part's draw. Otherwise
    // they are computed here, and a part that is not drawn takes its links with it.
    if(!(anim & ANIM_REUSE) && numanimparts > 0 && !calcanimstates(anim, basetime, basetime2, d, as)) return;
    const glmatrixf &base = matrixstack[matrixpos];
    vec oaxis = intospace(base, axis), oforward = intospace(base, forward);
    float p = partpitch(*this, pitch, as[0]);
    // The bend gets its own entry, so the caller's transform survives for its other links. With
    // the stack full the part is drawn unbent, and bent records whether there is an entry to pop
    // at the end.
    bool bent = p != 0 && pushmatrix();
    if(bent)
    {
        matrixstack[matrixpos].rotate(p, oaxis);
        oforward = intospace(matrixstack[matrixpos], forward);
    }
    // This is taken after the push, so that it names the bent entry when there is one.
    const glmatrixf &m = matrixstack[matrixpos];
    if(!(anim & ANIM_NORENDER))
    {
        glPushMatrix();
        glMultMatrixf(m.v);
        // Scale and offset go to OpenGL only. Linked parts start from the stack and so do not
        // inherit them.
        if(model->scale != 1) glScalef(model->scale, model->scale, model->scale);
        if(!translate.iszero()) glTranslatef(translate.x, translate.y, translate.z);
        if(shaderpath() && envmaptmu >= 0)
        {
            activetmu(envmaptmu);
            glMatrixMode(GL_TEXTURE);
            glLoadMatrixf(m.v);
            glMatrixMode(GL_MODELVIEW);
            activetmu(0);
        }
    }
    if(!(anim & (ANIM_NOSKIN | ANIM_NORENDER)) && shaderpath())
    {
        vec ldir = intospace(m, lightdir);
        setenvparamf("lightdir", SHPARAM_VERTEX, 0, ldir.x, ldir.y, ldir.z);
        setenvparamf("lightdir", SHPARAM_PIXEL, 0, ldir.x, ldir.y, ldir.z);
        vec cam = camera1 ? intospace(m, vec(camera1->o).sub(m.gettranslation())) : vec(0, 0, 0);
        // This undoes the drawing transform in reverse: the position has been moved and turned
        // back, then the scale is divided out and the offset subtracted. With scale 2 and offset
        // 1, a distance of 10 along that axis becomes 4.
        cam.div(model->scale).sub(translate);
        setenvparamf("camera", SHPARAM_VERTEX, 1, cam.x, cam.y, cam.z, 1);
    }
    meshes->render(as, pitch, oaxis, oforward, d, this);
    if(!(anim & ANIM_NORENDER)) glPopMatrix();
    // A part that reuses another's states draws its meshes alone, without its links.
    if(!(anim & ANIM_REUSE))
    {
        if(d)
        {
            CLogicEntity *entity = LogicSystem::getLogicEntity((physent *)d);
            if(entity) entity->noteActualRender();
        }
        loopv(links)
        {
            linkedpart &link = links[i];
            vec offset = vec(link.matrix.transformnormal(link.translate)).mul(model->scale);
            // The offset is added into the link's matrix in place, so that matrix must be written
            // afresh before each draw or the offsets would pile up.
            link.matrix.v[12] += offset.x;
            link.matrix.v[13] += offset.y;
            link.matrix.v[14] += offset.z;
            // A full stack is just as full for the remaining links, so all of them are dropped.
            if(!pushmatrix()) break;
            matrixstack[matrixpos].mul(matrixstack[matrixpos - 1], link.matrix);
            // The position is stored even for a link without a part, which is how an attachment
            // without a model learns where its tag is.
            if(link.pos) *link.pos = matrixstack[matrixpos].gettranslation();
            if(link.p)
            {
                // A link with its own animation keeps its own start time and takes only the flags
                // of this draw; a negative one follows the host's animation and times.
                if(link.anim >= 0)
                    link.p->render(link.anim | (anim & ANIM_FLAGS), link.basetime, 0, pitch, axis, forward, d);
                else link.p->render(anim, basetime, basetime2, pitch, axis, forward, d);
            }
            matrixpos--;
        }
    }
    if(bent) matrixpos--;
}

void animmodel::render(int anim, int basetime, int basetime2, float pitch, const vec &axis, const vec &forward, dynent *d,
                       modelattach *a)
{
    if(!loaded || parts.empty()) return;
    int numattach = 0;
    if(a)
    {
        // Attachments are numbered after the model's own animation parts: if the last part has
        // index 0 and 2 animation parts, the first attachment gets 2.
        int index = parts.last()->index + parts.last()->numanimparts;
        for(; a[numattach].tag; numattach++)
        {
            modelattach &at = a[numattach];
            animmodel *m = (animmodel *)at.m;
            if(!m || !m->loaded || m->parts.empty() || m == this)
            {
                if(at.pos) link(nullptr, at.tag, vec(0, 0, 0), 0, 0, at.pos);
                continue;
            }
            part *p = m->parts[0];
            switch(linktype(m))
            {
                case LINK_TAG:
                    // An index of -1 marks a tag that was not found, so that the loop after the
                    // draw does not try to unlink the part.
                    p->index = link(p, at.tag, vec(0, 0, 0), at.anim, at.basetime, at.pos) ? index : -1;
                    break;
                case LINK_COOP:
                    p->index = index;
                    break;
                default:
                    // A reusing attachment takes no index, since it draws with the root part's
                    // states.
                    continue;
            }
            index += p->numanimparts;
        }
    }
    animstate as[MAXANIMPARTS];
    parts[0]->render(anim, basetime, basetime2, pitch, axis, forward, d, as);
    // The links last for this draw only; left in place, they would show up again the next time the
    // model is drawn. Going backwards matches unlink, which removes the newest link first. The
    // cooperating and reusing kinds are drawn here, after the root has filled as.
    for(int i = numattach - 1; i >= 0; i--)
    {
        modelattach &at = a[i];
        animmodel *m = (animmodel *)at.m;
        if(!m || !m->loaded || m->parts.empty() || m == this)
        {
            if(at.pos) unlink(nullptr);
            continue;
        }
        part *p = m->parts[0];
        switch(linktype(m))
        {
            case LINK_TAG:
                if(p->index >= 0) unlink(p);
                p->index = 0;
                break;
            case LINK_COOP:
                p->render(anim, basetime, basetime2, pitch, axis, forward, d);
                p->index = 0;
                break;
            case LINK_REUSE:
                p->render(anim | ANIM_REUSE, basetime, basetime2, pitch, axis, forward, d, as);
                break;
        }
    }
}

void animmodel::render(int anim, int basetime, int basetime2, const vec &o, float yaw, float pitch, dynent *d,
                       modelattach *a, const vec &color, const vec &dir, float trans)
{
    if(!loaded) return;
    // Spin is in degrees per second and lastmillis in milliseconds: a spin of 90 has added 180
    // after 2000.
    float drawpitch = spinpitch * lastmillis / 1000 + offsetpitch + pitch;
    vec axis(0, -1, 0), forward(1, 0, 0);
    matrixpos = 0;
    matrixstack[0].identity();
    // For a ragdoll the matrix stays the identity, so neither o nor the yaw and pitch move it.
    if(d && d->ragdoll && !(anim & ANIM_RAGDOLL)) drawpitch = 0;
    else
    {
        float turn = spinyaw * lastmillis / 1000 + yaw;
        matrixstack[0].translate(o);
        matrixstack[0].rotate_around_z(turn);
        // The axes turn with the spin and yaw but not with offsetyaw, so pitch still bends about
        // the facing direction when the mesh itself is turned by an offset.
        axis = rotatez(axis, turn);
        forward = rotatez(forward, turn);
        if(offsetyaw) matrixstack[0].rotate_around_z(offsetyaw);
    }
    // This path still walks parts and links, which fills in the attachment positions, but leaves
    // before any of the OpenGL state below is touched.
    if(anim & ANIM_NORENDER)
    {
        render(anim, basetime, basetime2, drawpitch, axis, forward, d, a);
        if(d) d->lastrendered = lastmillis;
        return;
    }
    if(!(anim & ANIM_NOSKIN))
    {
        if(!shaderpath() && lightmodels)
        {
            // The fourth component of 0 makes this a directional light.
            GLfloat pos[4] = { 1000 * dir.x, 1000 * dir.y, 1000 * dir.z, 0 };
            glLightfv(GL_LIGHT0, GL_POSITION, pos);
        }
        transparent = trans;
        lightdir = dir;
        lightcolor = color;
        bool envmap = envmapped();
        // One attachment with an environment map is enough, as the texture unit is set up once for
        // the whole draw.
        for(int i = 0; a && a[i].tag && !envmap; i++) if(a[i].m && a[i].m->envmapped()) envmap = true;
        if(envmap) envmaptmu = 2;
        if(envmaptmu >= 0) closestenvmaptex = lookupenvmap(closestenvmap(o));
    }
    if(depthoffset && !enabledepthoffset)
    {
        enablepolygonoffset(GL_POLYGON_OFFSET_FILL);
        enabledepthoffset = true;
    }
    if(envmaptmu >= 0)
    {
        if(shaderpath()) setenvparamf("lightdirworld", SHPARAM_PIXEL, 1, dir.x, dir.y, dir.z);
        else
        {
            activetmu(envmaptmu);
            setuptmu(envmaptmu, "T , P @ Pa", hasTEX || hasTE4 ? "Ca * $1a" : "= Ca");
            glMatrixMode(GL_TEXTURE);
            glLoadMatrixf(envmatrix.v);
            glMatrixMode(GL_MODELVIEW);
            activetmu(0);
        }
    }
    if(transparent < 1)
    {
        if(anim & ANIM_GHOST)
        {
            // A ghost shows only where something nearer covers it, and writes no depth.
            glDepthFunc(GL_GREATER);
            glDepthMask(GL_FALSE);
        }
        else if(alphadepth)
        {
            // A first pass writes depth alone, so that the blended pass shows just the nearest
            // surface and not the model's inner layers. That pass needs GL_LEQUAL, because its
            // surfaces lie at exactly the depth already stored.
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            render(anim | ANIM_NOSKIN, basetime, basetime2, drawpitch, axis, forward, d, a);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, fading ? GL_FALSE : GL_TRUE);
            glDepthFunc(GL_LEQUAL);
        }
        if(!enablealphablend)
        {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            // Blending stays on after this draw, and the flag spares later draws from enabling it
            // again.
            enablealphablend = true;
        }
    }
    render(anim, basetime, basetime2, drawpitch, axis, forward, d, a);
    if(envmaptmu >= 0)
    {
        activetmu(envmaptmu);
        glMatrixMode(GL_TEXTURE);
        // The texture matrix is put back so that the model's transform does not distort what is
        // drawn next with this unit.
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        activetmu(0);
    }
    if(transparent < 1)
    {
        if(alphadepth)
        {
            // Both the ghost and the depth pass changed the depth test, so it returns to GL_LESS
            // here; only the ghost had turned depth writes off.
            glDepthFunc(GL_LESS);
            if(anim & ANIM_GHOST) glDepthMask(GL_TRUE);
        }
        else if(anim & ANIM_GHOST)
        {
            glDepthFunc(GL_LESS);
            glDepthMask(GL_TRUE);
        }
    }
    if(d) d->lastrendered = lastmillis;
}
