// CopperGlen: the rails lit by the station's and the tunnel's lamps.
#include "city/CopperGlen.h"
