// The DirectSound device that the scene sounds and the music share: the device, its primary
// buffer and 3D listener with the listener's parameters, and the renderer's one volume scale.
#pragma once

#include <windows.h>

#include <mmsystem.h>

#include <dsound.h>
#include <string>

extern IDirectSound8* g_pDS;
extern IDirectSoundBuffer* g_pDSBPrimary;
extern IDirectSound3DListener8* g_pDSListener;
// Filled from the listener at set-up, rewritten by the listener update and the distance factor.
extern DS3DLISTENER g_DSListenerParams;
// Copied at set-up and only logged, but for the secondary sample-rate range.
extern DSCAPS g_DSCaps;

// Opens the default device with its primary buffer (44.1 kHz 16-bit stereo) and listener; each
// failed step is logged and returned, leaving what was made for ReleaseDirectSound.
HRESULT InitDirectSound(HWND hWnd);
// Releases the primary buffer, the listener and the device, in that order, and uninitialises
// COM; logs each step. Safe to call when nothing was made.
void ReleaseDirectSound();

std::string GetSoundDeviceSpeakerConfig();
// The sentence for a DSSPEAKER configuration value.
std::string SpeakerConfigText(DWORD config);

// The device's secondary-buffer sample-rate range; 0 and 0 without a device.
void GetSecondarySampleRateRange(DWORD* minRate, DWORD* maxRate);

// Percent (0..100) to DirectSound hundredths of a decibel, 5000 per decade, and back.
LONG VolumeToDirectSound(int percent);
int DirectSoundToVolume(LONG volume);
// A percent mapped into a volume range (minimum and maximum percent), unchanged for 0..100.
int MapVolumeIntoRange(int percent, int minimum, int maximum);
