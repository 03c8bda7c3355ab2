// CObjectList: loading the name patterns and offering the scene's matching geometry objects.
#include "Scene/ObjectList.h"

#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Utils/DataPattern.h"
#include "Utils/Utils.h"

CObjectList::CObjectList(Scene* scene) : m_pScene(scene) {}

void CObjectList::Load(const std::string& fileName)
{
    // A file that cannot be read leaves the list as it was, so comparing with this copy skips the
    // recompilation after a failed load as well as after an unchanged one.
    const std::vector<std::string> previous = m_Patterns;
    LoadStringsFile(fileName.c_str(), m_Patterns);
    if (m_Patterns != previous)
        CompilePatterns();
    if (m_Callback)
        Update();
}

void CObjectList::CompilePatterns()
{
    m_Expressions.clear();
    for (const std::string& pattern : m_Patterns)
    {
        std::regex expression;
        if (CompileDataPattern(pattern, "object name pattern", expression))
            m_Expressions.push_back(expression);
    }
}

void CObjectList::SetCallback(const Callback& callback)
{
    m_Callback = callback;
    // Objects accepted by an earlier callback stay selected, so the new callback is offered only
    // the rest.
    Update();
}

void CObjectList::Update()
{
    if (!m_pScene)
        return;
    for (const std::regex& expression : m_Expressions)
    {
        for (Object* found : m_pScene->FindObjects(expression, ObjectType::GeomObject))
        {
            GeomObject* object = static_cast<GeomObject*>(found);
            // An object refused under one pattern is offered again when a later pattern matches
            // it, even within the same update.
            if (m_Selected.count(object) || !m_Callback)
                continue;
            if (m_Callback(object))
                m_Selected.insert(object);
        }
    }
}
