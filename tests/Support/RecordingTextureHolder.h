// RecordingTextureHolder: a device object for tests that holds a 16 x 16 default-pool render
// target -- the kind of resource that makes a device refuse its reset while it is held -- and
// writes "release <name>" and "restore <name>" into a shared journal.
#pragma once

#include "Graphics/DeviceObject.h"

#include <d3d9.h>
#include <string>
#include <utility>
#include <vector>

class RecordingTextureHolder : public CDeviceObject
{
public:
    RecordingTextureHolder(IDirect3DDevice9* device, std::string name,
                           std::vector<std::string>& journal)
        : m_pDevice(device), m_strName(std::move(name)), m_Journal(journal)
    {
        Make();
    }
    ~RecordingTextureHolder() override { Drop(); }
    void ReleaseDeviceResources() override
    {
        m_Journal.push_back(Entry("release"));
        Drop();
    }
    void RestoreDeviceResources() override
    {
        m_Journal.push_back(Entry("restore"));
        Make();
    }
    bool HoldsTexture() const { return m_pTexture != nullptr; }

protected:
    // The journal line of one call; a test may add what it wants to see at that moment.
    virtual std::string Entry(const char* call) const { return call + (" " + m_strName); }

    IDirect3DDevice9* m_pDevice;

private:
    void Make()
    {
        if (FAILED(m_pDevice->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                            D3DPOOL_DEFAULT, &m_pTexture, nullptr)))
            m_pTexture = nullptr;
    }
    void Drop()
    {
        if (m_pTexture)
            m_pTexture->Release();
        m_pTexture = nullptr;
    }

    std::string m_strName;
    std::vector<std::string>& m_Journal;
    IDirect3DTexture9* m_pTexture = nullptr;
};
