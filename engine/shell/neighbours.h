// What the client shell calls in the subsystems around it: the game module
// and networking, the world and its editor, the renderer, textures and
// shaders, lighting, the environment, particles, models, the user interface
// and the movie recorder.
//
// A subsystem that exists declares its part in its own header. One that is
// not built yet is reached through its seam header (NAMEseam.h), which both
// its stand-in file and, once it lands, its real files include; the build
// links exactly one of the two (cmake/seams.cmake).
#ifndef KORVEX_NEIGHBOURS_H
#define KORVEX_NEIGHBOURS_H

#include "cube.h"
#include "client_system.h"
#include "entities.h"
#include "game.h"
#include "glcaps.h"
#include "logic_system.h"
#include "messages.h"
#include "rendertext.h"
#include "texture.h"
#include "world.h"

#include "gameseam.h"
#include "nethostsseam.h"
#include "localserverseam.h"
#include "sessionseam.h"
#include "protocolseam.h"
#include "controlseam.h"
#include "editseam.h"
#include "rendererseam.h"
#include "shaderseam.h"
#include "shader.h"
#include "lightingseam.h"
#include "environmentseam.h"
#include "particleseam.h"
#include "modelseam.h"
#include "uiseam.h"
#include "recorderseam.h"

#endif
