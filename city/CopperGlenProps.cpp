// CopperGlen: the props that move without a script -- the clock's hands, the lift barrier and
// the store doors, the rotors.
#include "city/CopperGlen.h"
