// CopperGlen: the scene's sounds at their dummies, the cars' engines and horns, the sound
// tuning, the clock tower's chimes and the listener that follows the camera.
#include "city/CopperGlen.h"
