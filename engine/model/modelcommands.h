// The model-wide configuration commands a model's script calls while the
// model loads (the mdl commands set its tunables, the rd commands describe
// the ragdoll of a skeletal model); with no model loading each says so and
// changes nothing.
#ifndef KORVEX_MODELCOMMANDS_H
#define KORVEX_MODELCOMMANDS_H

#include "cube.h"

void mdlcullface(int cullface);
void mdlcollide(int collide);
void mdlellipsecollide(int collide);
void mdlspec(int percent);
void mdlambient(int percent);
void mdlalphatest(float cutoff);
void mdlalphablend(int blend);
void mdlalphadepth(int depth);
void mdldepthoffset(int offset);
void mdlglow(int percent, int delta, float pulse);
void mdlglare(float specglare, float glowglare);
void mdlenvmap(float envmapmax, float envmapmin, const char *envmap);
void mdlfullbright(float fullbright);
void mdlshader(const char *shader);
void mdlspin(float yaw, float pitch);
void mdlscale(int percent);
void mdltrans(float x, float y, float z);
void mdlyaw(float angle);
void mdlpitch(float angle);
void mdlshadow(int shadow);
void mdlbb(float rad, float h, float eyeheight);
void mdlextendbb(float x, float y, float z);
void mdlperentitycollisionboxes(int val);
// The loading model's name, or null (having said so).
const char *mdlname();

void rdvert(float x, float y, float z, float radius);
void rdeye(int v);
void rdtri(int v1, int v2, int v3);
void rdjoint(int n, int t, const char *v1, const char *v2, const char *v3);
void rdlimitdist(int v1, int v2, float mindist, float maxdist);
void rdlimitrot(int t1, int t2, float maxangle, float qx, float qy, float qz, float qw);
void rdanimjoints(int on);

#endif
