// CityTestApp: the city class on the test program's device, without loading pictures, for the
// tests of its set-up and frame steps. A test's own subclass brings the members it looks at
// into reach with using-declarations.
#pragma once

#include "city/CopperGlen.h"

#include "D3DApplication/D3DApplicationTestAccess.h"
#include "Support/TestDevice.h"

class CityTestApp : public CopperGlen
{
public:
    CityTestApp() : CopperGlen("")
    {
        const TestDevice& test = TestDevice::Get();
        D3DApplicationTestAccess::AttachDevice(*this, test.Device(), test.Window(),
                                               test.PresentParameters());
    }
    ~CityTestApp() override
    {
        ReleaseScene();
        DeleteMainScene();
        // The device is the test program's.
        D3DApplicationTestAccess::UseDevice(*this, nullptr);
    }

    // No loading pictures: only the count.
    void DrawLoadingScreen(UINT increment) override { m_nLoadingCount += increment; }
};
