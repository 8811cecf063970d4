// The widgets that put something on the screen: images (plain, stretched
// with fixed corners, cropped, bordered), flat and multiplying colour
// rectangles, previews of the editor's recent texture slots, and text labels
// (fixed, or following an engine variable). Images, rectangles and slot
// previews are what hit tests find; labels are never hit.
//
// Text is drawn at a scale that makes a line 1/uitextrows of the screen
// high at a widget scale of 1.
#ifndef KORVEX_UIDISPLAY_H
#define KORVEX_UIDISPLAY_H

#include "uilayout.h"

namespace var { struct cvar; }

namespace gui
{
    // The factor from the current font's pixels to interface units at a
    // widget scale; 0 without a font.
    float drawscale(float scale);

    struct image : filler
    {
        Texture *tex;

        image(Texture *tex, float minw, float minh) : filler(minw, minh), tex(tex) {}
        object *target(float cx, float cy);
        void draw(float sx, float sy);

    protected:
        // A child's answer, else this image where the texture is opaque at
        // texture coordinate (tx, ty).
        object *hittexture(float cx, float cy, float tx, float ty);
        void bindtex() const;
    };

    // Cut into halves: the corners keep their size, a middle strip
    // stretches.
    struct stretched_image : image
    {
        stretched_image(Texture *tex, float minw, float minh) : image(tex, minw, minh) {}
        object *target(float cx, float cy);
        void draw(float sx, float sy);
    };

    struct cropped_image : image
    {
        float cropx, cropy, cropw, croph;

        cropped_image(Texture *tex, float minw, float minh, float cropx, float cropy, float cropw, float croph)
            : image(tex, minw, minh), cropx(cropx), cropy(cropy), cropw(cropw), croph(croph) {}
        object *target(float cx, float cy);
        void draw(float sx, float sy);
    };

    // A border of texborder of the texture drawn screenborder wide.
    struct bordered_image : image
    {
        float texborder, screenborder;

        bordered_image(Texture *tex, float texborder, float screenborder)
            : image(tex, 0, 0), texborder(texborder), screenborder(screenborder) {}
        void layout();
        object *target(float cx, float cy);
        void draw(float sx, float sy);
    };

    struct rectangle : filler
    {
        enum { SOLID = 0, MODULATE };

        int type;
        vec4 color;

        rectangle(int type, const vec4 &color, float minw, float minh) : filler(minw, minh), type(type), color(color) {}
        object *target(float cx, float cy);
        void draw(float sx, float sy);
    };

    // The slot at a position of the editor's list of recently used
    // textures; thumbnails load one per thumbtime across all previews.
    struct slot_viewer : filler
    {
        int slotnum;

        slot_viewer(int slotnum, float minw, float minh) : filler(minw, minh), slotnum(slotnum) {}
        object *target(float cx, float cy);
        void draw(float sx, float sy);
    };

    struct label : object
    {
        char *str;
        float scale;
        vec color;
        int number;   // its number among the labels made, from 1

        label(const char *str, float scale, const vec &color);
        ~label();
        void settext(const char *text);
        void layout();
        void draw(float sx, float sy);
    };

    struct varlabel : object
    {
        var::cvar *ev;
        float scale;
        vec color;

        varlabel(var::cvar *ev, float scale, const vec &color) : ev(ev), scale(scale), color(color) {}
        void layout();
        void draw(float sx, float sy);

    private:
        const char *getval(char *buf, size_t len) const;
    };

    // The labels by number: a number stays valid for the run, and names
    // nothing once its label is gone.
    label *findlabel(int number);
    void clearlabels();

    // The fallback for an image whose texture did not load (the
    // placeholder): the texture at path instead.
    void altimage(image *o, const char *path);
}

#endif
