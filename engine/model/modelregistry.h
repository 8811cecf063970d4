// The registry's inner side, for the model code: the model being loaded,
// the table of format loaders and the check of model names.
#ifndef KORVEX_MODELREGISTRY_H
#define KORVEX_MODELREGISTRY_H

#include "model.h"

// The model whose load runs (its script's configuration commands act on
// it), null at all other times.
extern model *loadingmodel;

// Each format registers the function that makes an unloaded model of it;
// the registry tries them by format number. The result is the type.
typedef model *(*modelmaker)(const char *name);
int addmodeltype(int type, modelmaker make);

// A model name becomes a path and runs the model's script: letters, digits,
// '_', '-' and '/' only, not empty, not starting with '/', and short enough
// that the paths made of it are never cut.
bool validmodelname(const char *name);

#endif
