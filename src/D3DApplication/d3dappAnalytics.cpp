// CD3DApplication: the usage analytics of a run: its start, the keep-alive of the loop and its end.
#include "D3DApplication/d3dapp.h"
