// CopperGlen: the glass list with its reflective effects, and the halos that dim when seen
// from aside.
#include "city/CopperGlen.h"
