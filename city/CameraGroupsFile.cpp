// CameraGroupsFile: the camera-groups file's lines read into group sets and block lines.
#include "city/CameraGroupsFile.h"

#include "city/CameraControl.h"

#include <climits>

// Turns the lines of a camera-groups file into sets of group numbers and answers which kind a
// group has. ParseCameraGroups pulls the numbers out of each line with ReadDigitRuns, then files
// them by the keyword the line starts with, or as a block line when none fits. KindOf reads the
// finished sets, and its order of tests settles a group listed in several.
int CameraGroupsFile::KindOf(int group) const
{
    if (staticGroups.count(group))
        return CameraInfo::kStatic;
    if (reversiveGroups.count(group))
        return CameraInfo::kReversive;
    if (cycledGroups.count(group))
        return CameraInfo::kCycled;
    return CameraInfo::kOrdinary;
}

// A minus sign is only a separator: "3-5, 12" gives 3, 5, 12.
std::vector<int> ReadDigitRuns(const std::string& text)
{
    std::vector<int> numbers;
    size_t i = 0;
    while (i < text.size())
    {
        if (text[i] < '0' || text[i] > '9')
        {
            ++i;
            continue;
        }
        long long value = 0;
        // Past INT_MAX the value stops growing, so it cannot overflow, but the loop still consumes
        // the remaining digits; otherwise they would be read as a second number.
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            value = value > INT_MAX ? value : value * 10 + (text[i] - '0');
        numbers.push_back(value > INT_MAX ? INT_MAX : static_cast<int>(value));
    }
    return numbers;
}

namespace
{
bool StartsWith(const std::string& line, const char* keyword)
{
    // A line shorter than the keyword compares unequal. Case and leading blanks count.
    return line.compare(0, std::char_traits<char>::length(keyword), keyword) == 0;
}
} // namespace

CameraGroupsFile ParseCameraGroups(const std::vector<std::string>& lines)
{
    CameraGroupsFile file;
    const struct
    {
        const char* keyword;
        std::set<int>* groups;
    } sections[] = {
        {"Reversive groups:", &file.reversiveGroups},
        {"Static groups:", &file.staticGroups},
        {"Cycled groups:", &file.cycledGroups},
        {"Groups with fade:", &file.fadeGroups},
    };
    for (const std::string& line : lines)
    {
        if (line.empty() || line[0] == '#')
            continue;
        const std::vector<int> numbers = ReadDigitRuns(line);
        if (StartsWith(line, "Start groups:"))
        {
            // Appends, so several such lines add up, keeping order and repeats; the other sections
            // are sets and merge repeats.
            file.startGroups.insert(file.startGroups.end(), numbers.begin(), numbers.end());
            continue;
        }
        // Accepted for the files that carry it; the selector plays no music.
        if (StartsWith(line, "Groups with music:"))
            continue;
        bool inSection = false;
        for (const auto& section : sections)
        {
            if (StartsWith(line, section.keyword))
            {
                section.groups->insert(numbers.begin(), numbers.end());
                inSection = true;
                break;
            }
        }
        // A line without digits lands here as an empty list.
        if (!inSection)
            file.blockLines.push_back(numbers);
    }
    return file;
}
