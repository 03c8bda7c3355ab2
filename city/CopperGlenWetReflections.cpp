// CopperGlen: the wet ground's mirror image of the city, drawn into a target and blurred.
#include "city/CopperGlen.h"
