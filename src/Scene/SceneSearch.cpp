// Scene: the search for objects by name pattern, by numbered pattern and by list file.
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Utils/DataPattern.h"
#include "Utils/Utils.h"

#include <cstdio>

namespace
{
// The patterns' one number: "%", an optional 0 flag and width, an optional l, then d, i or u.
const std::regex& NumberConversion()
{
    static const std::regex conversion("%(0?[0-9]*)l?[diu]");
    // Group 1 keeps the flag and width alone, so an l is matched but left out of what
    // FindNumberedObjects reads back.
    return conversion;
}

// The cast is unchecked, so the list must come from a search limited to ObjectType::GeomObject, as
// in FindGeomObjects.
std::vector<GeomObject*> AsGeomObjects(const std::vector<Object*>& objects)
{
    std::vector<GeomObject*> result;
    result.reserve(objects.size());
    for (Object* object : objects)
        result.push_back(static_cast<GeomObject*>(object));
    return result;
}
} // namespace

std::vector<Object*> Scene::FindObjects(const std::regex& pattern, ObjectType type) const
{
    std::vector<Object*> found;
    for (const auto& entry : objects)
    {
        // The type must be equal, except that ObjectType::Object switches the filter off; the
        // cheap test spares other objects the regex match.
        const bool ofType = type == ObjectType::Object || entry.second->GetType() == type;
        if (ofType && MatchesWhole(entry.first, pattern))
            found.push_back(entry.second);
    }
    return found;
}

std::vector<Object*> Scene::FindObjects(const std::string& pattern, ObjectType type) const
{
    std::regex expression;
    if (!CompileDataPattern(pattern, "object name pattern", expression))
        return {};
    return FindObjects(expression, type);
}

std::vector<GeomObject*> Scene::FindGeomObjects(const std::string& pattern) const
{
    return AsGeomObjects(FindObjects(pattern, ObjectType::GeomObject));
}

std::vector<Object*> Scene::FindNumberedObjects(const std::string& pattern, ObjectType type) const
{
    std::smatch number;
    // Only the first number found is filled; a second one would stay in the pattern as text.
    if (!std::regex_search(pattern, number, NumberConversion()))
        return FindObjects(pattern, type);
    // The number is written by a conversion made here, never by the pattern's own text.
    const std::string format = "%" + number[1].str() + "d";
    std::vector<Object*> found;
    // A gap ends the search: with Hand_01, Hand_02 and Hand_04 present, "Hand_%02i" returns the
    // first two, as filling 3 matches nothing.
    for (int n = 1;; ++n)
    {
        char digits[32];
        // The conversion ends in d because n is an int: "Hand_%02i" gives "%02d" and then
        // "Hand_01", "Lamp_%lu" gives "%d" and "Lamp_1".
        snprintf(digits, sizeof(digits), format.c_str(), n);
        const std::vector<Object*> matches =
            FindObjects(number.prefix().str() + digits + number.suffix().str(), type);
        if (matches.empty())
            return found;
        found.insert(found.end(), matches.begin(), matches.end());
    }
}

std::vector<GeomObject*> Scene::FindListedObjects(const std::string& fileName) const
{
    std::vector<std::string> patterns;
    LoadStringsFile(fileName.c_str(), patterns);
    std::vector<GeomObject*> found;
    for (const std::string& pattern : patterns)
    {
        // A line that matches nothing does not stop the loop, and a number such as "%02i" is not
        // filled in here.
        const std::vector<GeomObject*> matches = FindGeomObjects(pattern);
        found.insert(found.end(), matches.begin(), matches.end());
    }
    return found;
}
