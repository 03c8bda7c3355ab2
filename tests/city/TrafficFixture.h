// The traffic's tests run on a scene without a device: lane objects, crosswalk lanes and lamps
// are made by hand, the traffic's generator is reseeded and its camera cleared for every test.
#pragma once

#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "city/CarSystem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

class RoadSceneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_TrafficRandom.seed(7);
        m_System.SetCamera(nullptr, false);
    }
    void TearDown() override { m_System.SetCamera(nullptr, false); }

    GeomObject* AddObject(const std::string& name, const D3DXVECTOR3& at = {0, 0, 0})
    {
        auto* object = new GeomObject(name);
        D3DXMatrixTranslation(&object->local, at.x, at.y, at.z);
        object->world = object->local;
        m_Scene.AddObject(object);
        return object;
    }

    // Two lane points for every segment of the road table but the skipped ones, each segment a
    // short piece of its own.
    void AddLaneObjects(const std::set<int>& skipped = {})
    {
        for (const CarSegmentRow& row : CarSegmentTable())
        {
            if (skipped.count(row.number))
                continue;
            const float x = 20.0f * row.number;
            AddLanePoint(row.number, 1, {x, 0, 0});
            AddLanePoint(row.number, 2, {x + 10, 0, 0});
        }
    }

    GeomObject* AddLanePoint(int segment, int instance, const D3DXVECTOR3& at)
    {
        char name[64];
        snprintf(name, sizeof(name), "Instance%d#%s", instance, CarSegmentName(segment).c_str());
        return AddObject(name, at);
    }

    Scene m_Scene{nullptr};
    CarSystem m_System;
};
