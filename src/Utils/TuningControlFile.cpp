// The control-file reader: the line grammar with its semantic actions (CStructLoader), one
// line at a time (ParseLine), and the loading of the CONTROLFILE resource or any such text.
#include "Utils/Log.h"
#include "Utils/TuningControl.h"
#include "Utils/TuningTree.h"

#include <boost/spirit/include/classic_core.hpp>
#include <boost/spirit/include/classic_position_iterator.hpp>

#include <cmath>
#include <windows.h>

namespace classic = boost::spirit::classic;

namespace
{
// The iterator keeps a line and column beside the char pointer, which CheckTrailingText prints;
// base() gives the plain pointer back.
typedef classic::position_iterator<const char*> Iterator;
// This scanner skips white space between tokens. A rule accepts only the scanner type it was
// declared with, and lexeme_d switches to another one, so the pieces used inside lexeme_d must be
// plain expressions, not rules.
typedef classic::scanner<Iterator, classic::scanner_policies<classic::skipper_iteration_policy<>>>
    Scanner;
typedef classic::rule<Scanner> Rule;

const int kControlFileId = 108;
// Deeper paths are refused: the tree, its display and its destruction recurse once a level,
// and no real parameter comes near this depth.
const size_t kMaxPathParts = 32;

std::string JoinPath(const std::vector<std::string>& parts)
{
    std::string path;
    for (size_t i = 0; i < parts.size(); ++i)
        path += (i ? "." : "") + parts[i];
    return path;
}

// These are the six characters isspace accepts in the C locale. Comparing chars directly also
// works for negative char values, which isspace must not be given.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool ReadControlResource(std::string* text)
{
    // A null name means the executable of the process, so the resource is looked up there even
    // when this code runs in a DLL.
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(kControlFileId), "CONTROLFILE");
    HGLOBAL data = resource ? LoadResource(module, resource) : nullptr;
    const void* bytes = data ? LockResource(data) : nullptr;
    if (!bytes)
        return false;
    // Resource data has no terminating zero, so the length must come from SizeofResource.
    text->assign(static_cast<const char*>(bytes), SizeofResource(module, resource));
    return true;
}

int StepExponent(double step)
{
    const float x = static_cast<float>(step);
    // The negated comparison also catches NaN. Zero, negative and tiny steps end here too, so the
    // logarithm gets positive input only; exponent 0 means a step of 1.
    if (!(x >= 1e-10f))
        return 0;
    return static_cast<int>(std::log10(x));
}
} // namespace

// Reads one line at a time into the tree under m_Root. Semantic actions collect a line's pieces in
// m_Info, m_Values and m_PathParts, and the action around the whole rule then applies them. Those
// three are scratch data cleared for each line, while the tree and m_CursorParts carry results
// from line to line.
class TuningControl::CStructLoader
{
public:
    explicit CStructLoader(CBranch& root);
    // The rules' actions capture this and the rules refer to each other by reference, so a copy
    // would still work on the original object.
    CStructLoader(const CStructLoader&) = delete;
    CStructLoader& operator=(const CStructLoader&) = delete;

    bool ParseLine(const std::string& line);
    const std::vector<std::string>& GetCursorParts() const { return m_CursorParts; }

private:
    void Reset();
    bool RefuseDeepPath();
    bool TryKind(const Rule& kind, const std::string& line, Iterator* stop);
    void CheckTrailingText(const Iterator& stop, const char* end);

    void DefinePath();
    void DefineParameter();
    void DefineOtherKinds();

    static void SetBound(double v, float& bound, bool& hasBound);
    void SetType(const std::string& word);
    void AddValue(float value);
    void ParameterDone();
    void ExpandedDone();
    CBranch* FindBranchByPath(const std::vector<std::string>& parts);

    // Held by reference, so the root must outlive the loader.
    CBranch& m_Root;
    CParameterInfo m_Info;
    std::vector<float> m_Values;
    std::vector<std::string> m_PathParts;
    std::string m_EnumName;
    std::vector<std::string> m_CursorParts;
    // Set when the line's path was too deep: the line is then unreadable.
    bool m_bRefused = false;

    Rule m_Name, m_Identifier, m_Path, m_Parameter, m_Expanded, m_Cursor, m_Comment;
};

TuningControl::CStructLoader::CStructLoader(CBranch& root) : m_Root(root)
{
    DefinePath();
    DefineParameter();
    DefineOtherKinds();
}

void TuningControl::CStructLoader::DefinePath()
{
    using classic::ch_p;
    using classic::lexeme_d;
    using classic::range_p;

    const auto letter = range_p('A', 'Z') | range_p('a', 'z') | ch_p('_');
    const auto nameChar = letter | range_p('0', '9');
    m_Name = lexeme_d[+nameChar];
    // An identifier cannot start with a digit, while a path name can. This lets the parentheses of
    // a parameter tell a type word from a precision number.
    m_Identifier = lexeme_d[letter >> *nameChar];

    const auto addPart = [this](Iterator first, Iterator last)
    { m_PathParts.emplace_back(first.base(), last.base()); };
    m_Path = m_Name[addPart] >> *('.' >> m_Name[addPart]);
}

// Actions fire as their items are read and stay in effect when a later item fails.
void TuningControl::CStructLoader::DefineParameter()
{
    using classic::ch_p;
    using classic::int_p;
    using classic::real_p;
    using classic::str_p;

    const auto markUnused = [this](char) { m_Info.unused = true; };
    const auto setVector = [this](Iterator, Iterator) { m_Info.isVector = true; };
    const auto addValue = [this](double v) { AddValue(static_cast<float>(v)); };
    // The word "inf" is stored as the value 0.
    const auto addInf = [this](Iterator, Iterator) { AddValue(0.0f); };
    const auto setStep = [this](double v) { m_Info.stepExponent = StepExponent(v); };
    const auto setMin = [this](double v) { SetBound(v, m_Info.minValue, m_Info.hasMin); };
    const auto setMax = [this](double v) { SetBound(v, m_Info.maxValue, m_Info.hasMax); };
    const auto setType = [this](Iterator first, Iterator last)
    { SetType(std::string(first.base(), last.base())); };
    const auto setPrecision = [this](int precision) { m_Info.precision = precision; };
    const auto setEnumName = [this](Iterator first, Iterator last)
    { m_EnumName.assign(first.base(), last.base()); };
    const auto addEnumEntry = [this](double v) {
        m_Info.enumEntries.push_back({m_EnumName, static_cast<float>(v)});
    };
    const auto parameterDone = [this](Iterator, Iterator) { ParameterDone(); };

    // Example: "A.B[] 1;2 0.1 <0,10> (int) {Low=1}" gives path A, B, values 1 and 2, step exponent
    // -1, bounds 0 and 10, type int and one enum entry. Only the path and the first value are
    // required, so parameterDone runs as soon as these match, whatever follows. A leading '#'
    // hides the parameter.
    m_Parameter =
        (!ch_p('#')[markUnused] >> m_Path >> !str_p("[]")[setVector] >>
         (real_p[addValue] | str_p("inf")[addInf]) >> *(';' >> real_p[addValue]) >>
         !real_p[setStep] >> !('<' >> !real_p[setMin] >> ',' >> !real_p[setMax] >> '>') >>
         !('(' >> (m_Identifier[setType] | int_p[setPrecision]) >> ')') >>
         *('{' >> m_Identifier[setEnumName] >> '=' >> real_p[addEnumEntry] >> '}'))[parameterDone];
}

void TuningControl::CStructLoader::DefineOtherKinds()
{
    using classic::ch_p;
    using classic::str_p;

    const auto clearPath = [this](char)
    {
        m_PathParts.clear();
        m_Info.isVector = false;
    };
    const auto setVector = [this](Iterator, Iterator) { m_Info.isVector = true; };
    const auto expandedDone = [this](Iterator, Iterator) { ExpandedDone(); };
    // "%A.B" names a branch to expand and "%A.B[]" a vector leaf; ExpandedDone picks the lookup by
    // isVector.
    m_Expanded = (ch_p('%')[clearPath] >> m_Path >> !str_p("[]")[setVector])[expandedDone];

    const auto cursorDone = [this](Iterator, Iterator)
    {
        // Each cursor line replaces the one before, so the last wins. A refused path leaves the
        // earlier cursor in place.
        if (!RefuseDeepPath())
            m_CursorParts = m_PathParts;
    };
    m_Cursor = ('(' >> m_Path >> ')')[cursorDone];

    // The first character is enough; the rest of a comment line is not examined.
    m_Comment = ch_p('\\') | '/' | ';';
}

void TuningControl::CStructLoader::SetBound(double v, float& bound, bool& hasBound)
{
    bound = static_cast<float>(v);
    hasBound = true;
}

// An unknown word is only logged: the parameter is still read, as a float.
void TuningControl::CStructLoader::SetType(const std::string& word)
{
    m_Info.type = CParameterInfo::kFloat;
    if (word == "int")
        m_Info.type = CParameterInfo::kInt;
    else if (word == "bool")
        m_Info.type = CParameterInfo::kBool;
    else if (word != "float")
        g_Log.Print("Ошибка файла настроек: неизвестный тип параметра: %s \n", word.c_str());
}

// Leaves m_CursorParts alone, as it is needed after the last line, and m_bRefused, which ParseLine
// still has to see after ParameterDone has called this.
void TuningControl::CStructLoader::Reset()
{
    m_Info.Reset();
    m_Values.clear();
    m_PathParts.clear();
}

// An action cannot make its rule fail, so refusal is passed on through m_bRefused. A path of 32
// names is accepted, one of 33 refused.
bool TuningControl::CStructLoader::RefuseDeepPath()
{
    if (m_PathParts.size() <= kMaxPathParts)
        return false;
    if (!m_bRefused)
        g_Log.Print("Ошибка файла настроек: путь длиннее %u имён, строка не прочитана: %.64s...\n",
                    static_cast<unsigned>(kMaxPathParts), JoinPath(m_PathParts).c_str());
    m_bRefused = true;
    return true;
}

void TuningControl::CStructLoader::AddValue(float value)
{
    // The "[]" mark precedes the values in the grammar, so isVector is settled here. For a scalar
    // the last value wins: "A 1;2;3" logs twice and keeps 3.
    if (!m_Values.empty() && !m_Info.isVector)
    {
        g_Log.Print(
            "Ошибка файла настроек: невекторный параметр содержит более одного значения.\n");
        m_Values.clear();
    }
    m_Values.push_back(value);
}

void TuningControl::CStructLoader::ParameterDone()
{
    if (RefuseDeepPath())
    {
        Reset();
        return;
    }
    // A repeated name is logged but not refused: SetParameter then overwrites the existing leaf.
    if (m_Root.FindLeafByPath(m_PathParts))
        g_Log.Print("ошибка файла настроек: неуникальное имя параметра ...%s\n",
                    JoinPath(m_PathParts).c_str());
    m_Root.SetParameter(m_PathParts, m_Info, m_Values);
    Reset();
}

TuningControl::CBranch*
TuningControl::CStructLoader::FindBranchByPath(const std::vector<std::string>& parts)
{
    CBranch* branch = &m_Root;
    for (size_t i = 0; i < parts.size() && branch; ++i)
        branch = branch->FindBranch(parts[i]);
    return branch;
}

// A node not in the tree is ignored without a message, so a '%' line works only after the lines
// that create its node.
void TuningControl::CStructLoader::ExpandedDone()
{
    if (RefuseDeepPath())
        return;
    // The cast gives both arms a common type, since leaf and branch pointers do not convert to
    // each other.
    CNode* node = m_Info.isVector ? static_cast<CNode*>(m_Root.FindLeafByPath(m_PathParts))
                                  : FindBranchByPath(m_PathParts);
    if (node)
        node->SetExpanded(true);
}

// Every attempt starts again from the beginning of the line. A match may cover only a prefix; stop
// then tells where it ended and is left unset on failure.
bool TuningControl::CStructLoader::TryKind(const Rule& kind, const std::string& line,
                                           Iterator* stop)
{
    const char* begin = line.data();
    const char* end = begin + line.size();
    Iterator first(begin, end, classic::file_position("Get"));
    const Iterator last(end, end, classic::file_position("Get"));
    Scanner scan(first, last);
    if (!kind.parse(scan))
        return false;
    *stop = first;
    return true;
}

// Logs the first non-blank character after a parameter and nothing more; the line still counts as
// read. The position printed is where the rule stopped, counted within this one string.
void TuningControl::CStructLoader::CheckTrailingText(const Iterator& stop, const char* end)
{
    for (const char* c = stop.base(); c != end; ++c)
    {
        if (IsBlank(*c))
            continue;
        const classic::file_position& position = stop.get_position();
        g_Log.Print("%s : %s [Line: %u; Column: %u]\n", position.file.c_str(),
                    "Error: Expected command or object tag", static_cast<unsigned>(position.line),
                    static_cast<unsigned>(position.column));
        return;
    }
}

bool TuningControl::CStructLoader::ParseLine(const std::string& line)
{
    if (line.empty() || line[0] == '\r' || line[0] == '\n')
        return true;
    Reset();
    m_bRefused = false;
    Iterator stop;
    // The kinds begin with different characters, so at most one can match. Only a parameter has
    // its trailing text checked.
    if (TryKind(m_Parameter, line, &stop))
    {
        if (!m_bRefused)
            CheckTrailingText(stop, line.data() + line.size());
        return !m_bRefused;
    }
    const bool read = TryKind(m_Expanded, line, &stop) || TryKind(m_Cursor, line, &stop) ||
                      TryKind(m_Comment, line, &stop);
    return read && !m_bRefused;
}

// ---- TuningControl

TuningControl::CStructLoader* TuningControl::CreateStructLoader(CBranch& root)
{
    return new CStructLoader(root);
}

void TuningControl::CLoaderDeleter::operator()(CStructLoader* loader) const
{
    // The class is defined only in this source file, so the delete has to stand here, where its
    // full type is known.
    delete loader;
}

bool TuningControl::ParseLine(const std::string& line)
{
    return m_pLoader->ParseLine(line);
}

// Stops at the first unreadable line, keeping what was read before it, and still expands the root
// and places the cursor.
bool TuningControl::LoadControlText(const std::string& text)
{
    bool result = true;
    size_t start = 0;
    while (result)
    {
        const size_t end = text.find('\n', start);
        // For "A 1\nB 2" the pieces are (0, 3) and (4, to the end). A final newline gives an empty
        // last piece, which ParseLine accepts.
        result = ParseLine(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // This must precede SelectNode, because a collapsed root counts as a single line and the
    // cursor could then reach no other.
    m_pRoot->SetExpanded(true);
    SelectNode(m_pLoader->GetCursorParts(), -1);
    return result;
}

bool TuningControl::LoadControlFile()
{
    // Without the resource the empty text still expands the root and places the cursor.
    std::string text;
    const bool found = ReadControlResource(&text);
    const bool read = LoadControlText(text);
    return found && read;
}
