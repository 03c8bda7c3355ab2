// CObjectList: the geometry objects of one scene picked by name patterns (one regular expression
// a line of a resource text), each offered to a callback until the callback accepts it.
#pragma once

#include <functional>
#include <regex>
#include <string>
#include <unordered_set>
#include <vector>

class GeomObject;
class Scene;

class CObjectList
{
public:
    // True selects the object: it is never offered again.
    typedef std::function<bool(GeomObject*)> Callback;

    // The scene is not owned.
    explicit CObjectList(Scene* scene);
    virtual ~CObjectList() = default;
    CObjectList(const CObjectList&) = delete;
    CObjectList& operator=(const CObjectList&) = delete;

    // The file's lines become the patterns (a file that cannot be read is logged and changes
    // nothing); with a callback set, the matching objects are offered at once.
    virtual void Load(const std::string& fileName);
    void SetCallback(const Callback& callback);
    // Offers every geometry object whose whole name matches a pattern and that is not selected
    // yet, pattern by pattern and in name order; an invalid pattern matches nothing.
    void Update();

    const std::vector<std::string>& GetPatterns() const { return m_Patterns; }
    const std::unordered_set<GeomObject*>& GetSelected() const { return m_Selected; }

private:
    void CompilePatterns();

    Scene* m_pScene;
    Callback m_Callback;
    std::vector<std::string> m_Patterns;
    // The valid patterns, compiled when a load changes them: a bad one is logged once, not at
    // every update.
    std::vector<std::regex> m_Expressions;
    std::unordered_set<GeomObject*> m_Selected;
};
