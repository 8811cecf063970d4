// The header every engine unit starts with: the foundation types and the
// services shared by both programs.
#ifndef KORVEX_CUBE_H
#define KORVEX_CUBE_H

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <cfloat>

#include "tools.h"
#include "geom.h"
#include "ents.h"
#include "stream.h"
#include "wire.h"
#include "logfile.h"
#include "iengine.h"
#include "kx_logger.h"
#include "kx_vars.h"
#include "kx_tools.h"

#endif
