// Editing world entities: the entity selection and its guard, the one edit
// step that keeps octree links and attachments right, entity undo records,
// the group operations, and copying and pasting entities through their
// logic entities (new entities are asked of the server).
#ifndef KORVEX_ENTEDIT_H
#define KORVEX_ENTEDIT_H

#include "cube.h"

struct undoblock;

extern vector<int> entgroup;
extern int efocus, entorient, oldhover, entlooplevel;
extern bool undonext, initentdragging;
extern int &entediting, &entselsnap, &entitysurf, &entmoving, &entautoviewdist, &entdrop;

bool noentedit();
bool haveselent();
void entcancel();
void entadd(int id);
bool enttoggle(int id);
bool hoveringonent(int ent, int orient);

undoblock *newundoent();
void makeundoent();
undoblock *copyundoents(undoblock *u);
void pasteundoents(undoblock *u);

// One change of an entity, with what it needs.
typedef void (*entchange)(extentity &e, const void *arg);
// Runs change on entity id between its unlinking and relinking.
void entmodify(int id, entchange change, const void *arg);
// Changes every selected entity (or only efocus inside a script entity
// loop); the undoable form makes the undo step first.
void entgroupmodify(entchange change, const void *arg, bool undoable);

void entflip();
void entrotate(int cw);
void entdrag(const vec &ray);
void entpush(int dir);
void entautoview(int dir);
void delent();
void dropent();
void attachent();
void entset(const char *what, int a1, int a2, int a3, int a4, int a5);
void nearestent();
vec getselpos();
bool dropentity(entity &e, int drop = -1);

// Copy and paste, type names and records (octaeditentcopy.cpp).
void entcopy();
void entpaste();
void zendraentcopy();
void zendrapasteent();
void printent(extentity &e, char *buf, int len);
const char *entname(entity &e);
extentity *newentity(bool local, const vec &o, int type, int v1, int v2, int v3, int v4, int v5);
// A stored, selected entity at the player, undoable; and entity i set from
// values, creating it and any missing lower ids. The storage keeps at most
// MAXENTS entities.
void newentity(int type, int a1, int a2, int a3, int a4, int a5);
void mpeditent(int i, const vec &o, int type, int attr1, int attr2, int attr3, int attr4, int attr5, bool local);

#endif
