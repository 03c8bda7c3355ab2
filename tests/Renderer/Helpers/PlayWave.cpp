// Test helper: plays a WAV file on the default sound device and waits for its end, so that a
// test can check the sound capture against a file it made. Usage: PlayWave.exe FILE.wav.
// Exits 0 when it played.
#include <windows.h>

#include <mmsystem.h>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    return PlaySoundA(argv[1], nullptr, SND_FILENAME | SND_SYNC | SND_NODEFAULT) ? 0 : 1;
}
