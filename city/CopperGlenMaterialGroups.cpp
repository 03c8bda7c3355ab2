// CopperGlen: the material adjustments after the load -- vertex-colour materials, the
// environment of EnvAlpha materials, the material groups and their tuning.
#include "city/CopperGlen.h"
