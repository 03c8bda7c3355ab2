// CD3DApplication: the wallpaper's window behind the desktop icons -- the shell's worker window
// it becomes a child of, or the "Progman" window with the wallpaper layered behind the icon view.
#include "D3DApplication/d3dapp.h"

void CD3DApplication::FindDesktopWorkerWindow(bool useLayeredChild)
{
    m_bLayeredChild = m_bLayeredChild || useLayeredChild;
}
