// The shader elements of an effect text: shader constants with their register counters, vertex
// declarations, Match and Link, the HLSL declarations written in front of shader code, compiling
// or assembling, and the compiler messages pointed back at the source lines.
#include "Graphics/EffectParser.h"

#include "Graphics/DeviceStateCache.h"
#include "Utils/DXErrorName.h"
#include "Utils/Utils.h"

#include <d3dx9.h>
#include <tinyxml.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// The float constant registers of the largest shader model.
const int kShaderConstantRegisters = 256;

// One row per constant type: the name the effect text uses, the value stored in the pass, the word
// HLSL declares it with, and whether that declaration may carry an array length.
// ConstantTypeFromName and ConstantLine both read these rows, so a new type needs its fields right
// for parsing and for the generated code.
struct ConstantTypeInfo
{
    const char* name;
    ShaderConstantType type;
    const char* hlslWord;
    bool array;
};

const ConstantTypeInfo kConstantTypes[] = {
    {"Float4", kConstantFloat4, "float4", false},
    {"Matrix", kConstantMatrix, "float4x4", false},
    {"MatrixArray", kConstantMatrixArray, "float4x4", true},
    {"MatrixArray4x3", kConstantMatrixArray4x3, "float4x3", true},
    {"Float4Array", kConstantFloat4Array, "float4", true},
};

// The search ignores case. The result points into the static table, so it stays valid and nobody
// frees it; null means the text names no constant type.
const ConstantTypeInfo* FindConstantType(const std::string& text)
{
    for (const ConstantTypeInfo& info : kConstantTypes)
        if (_stricmp(text.c_str(), info.name) == 0)
            return &info;
    return nullptr;
}

// A vertex element type with its size. ReadRegister adds bytes to the running offset of the
// stream, so a wrong size here would shift the elements that follow it in the same stream.
struct DeclType
{
    const char* name;
    D3DDECLTYPE type;
    int bytes;
};

const DeclType kDeclTypes[] = {
    {"COLOR", D3DDECLTYPE_D3DCOLOR, 4}, {"FLOAT1", D3DDECLTYPE_FLOAT1, 4},
    {"FLOAT2", D3DDECLTYPE_FLOAT2, 8},  {"FLOAT3", D3DDECLTYPE_FLOAT3, 12},
    {"FLOAT4", D3DDECLTYPE_FLOAT4, 16}, {"SHORT2", D3DDECLTYPE_SHORT2, 4},
    {"SHORT4", D3DDECLTYPE_SHORT4, 8},  {"UBYTE4", D3DDECLTYPE_UBYTE4, 4},
};

// Maps a semantic name to its Direct3D usage. The names carry no number: the index that tells two
// TEXCOORD elements apart is counted in ReadRegister.
struct DeclUsage
{
    const char* name;
    D3DDECLUSAGE usage;
};

const DeclUsage kDeclUsages[] = {
    {"BINORMAL", D3DDECLUSAGE_BINORMAL},       {"BLENDINDICES", D3DDECLUSAGE_BLENDINDICES},
    {"BLENDWEIGHT", D3DDECLUSAGE_BLENDWEIGHT}, {"COLOR", D3DDECLUSAGE_COLOR},
    {"NORMAL", D3DDECLUSAGE_NORMAL},           {"POSITION", D3DDECLUSAGE_POSITION},
    {"TANGENT", D3DDECLUSAGE_TANGENT},         {"TEXCOORD", D3DDECLUSAGE_TEXCOORD},
};

// The tables above are in byte order, as the messages list them.
template <typename Entry, size_t N> std::string KeyList(const Entry (&table)[N])
{
    // The separator goes in front of an entry unless the list is still empty, so the result has no
    // comma at either end, as in "COLOR, FLOAT1, FLOAT2".
    std::string list;
    for (const Entry& entry : table)
        list += (list.empty() ? "" : ", ") + std::string(entry.name);
    return list;
}

// Works for tables whose entries have a name member. The search ignores case, the array length is
// deduced from the table, and the result is a pointer into it, or null when no name matches.
template <typename Entry, size_t N>
const Entry* FindKey(const Entry (&table)[N], const std::string& text)
{
    for (const Entry& entry : table)
        if (_stricmp(text.c_str(), entry.name) == 0)
            return &entry;
    return nullptr;
}

// A Code element without Type (or with another one) is shader assembly.
bool IsHlsl(const TiXmlElement* code)
{
    // Attribute gives null when the attribute is absent, so the pointer is tested before the
    // comparison.
    const char* type = code->Attribute("Type");
    return type && _stricmp(type, "hlsl") == 0;
}

// The %i format takes the base from the text: "16" and "0x10" both give 16, while "010" is octal
// and gives 8. On missing or unreadable text the result is false and value keeps what the caller
// put there, which callers use for their defaults.
bool ReadInt(const char* text, int& value)
{
    return text && std::sscanf(text, "%i", &value) == 1;
}

// Writes one HLSL declaration line bound to a fixed register, so that the compiler places the
// variable where the pass will set it. For a MatrixArray4x3 named bones at c10 with ArraySize 20
// the line is "float4x3 bones[20] : register(c10);".
std::string ConstantLine(const ConstantDeclaration& declaration)
{
    const ConstantTypeInfo* info = FindConstantType(declaration.type);
    const char* word = info ? info->hlslWord : "";
    unsigned length = 1;
    // registerCount holds the count from ReadShaderConstant, which is already tripled for 4x3
    // matrices: 20 matrices arrive as 60 and are divided back to 20. For a MatrixArray it is still
    // the number of matrices and is used as it is.
    if (info && info->array)
        length = static_cast<unsigned>(info->type == kConstantMatrixArray4x3
                                           ? declaration.registerCount / 3
                                           : declaration.registerCount);
    unsigned reg = static_cast<unsigned>(declaration.firstRegister);
    // A length of 0 or 1 is declared as a plain variable without brackets.
    if (length > 1)
        return FormatString("%s %s[%u] : register(c%u);\n", word, declaration.variableName.c_str(),
                            length, reg);
    return FormatString("%s %s : register(c%u);\n", word, declaration.variableName.c_str(), reg);
}

} // namespace

// Compiler messages come as a sized buffer; a terminating zero, when there is one, is not text.
std::string EffectParser::MessageText(ID3DXBuffer* buffer)
{
    if (!buffer)
        return std::string();
    std::string text(static_cast<const char*>(buffer->GetBufferPointer()), buffer->GetBufferSize());
    // The string was built from the full buffer size, so it may contain the terminator and what
    // follows it; the text is cut at the first zero.
    size_t end = text.find('\0');
    if (end != std::string::npos)
        text.resize(end);
    return text;
}

namespace
{
// Splits at line feeds only, so a carriage return stays at the end of its line. The result has at
// least one entry, and text that ends in a line feed gets a last empty one: "a\nb\n" gives "a",
// "b" and "". Index i holds source line i + 1.
std::vector<std::string> SplitSourceLines(const std::string& source)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;)
    {
        size_t end = source.find('\n', start);
        lines.push_back(source.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            return lines;
        start = end + 1;
    }
}

// Decimal digits at the position, read as strtoul reads them (ULONG_MAX past its range); the
// position moves past them. False when there is no digit.
bool ReadDigits(const std::string& text, size_t& at, unsigned long& value)
{
    const size_t start = at;
    value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
    {
        const unsigned long digit = static_cast<unsigned long>(text[at] - '0');
        // The limit is tested before multiplying, because unsigned overflow would wrap to a small,
        // plausible number. With a 32-bit ULONG_MAX of 4294967295, 429496729 followed by 5 still
        // fits, while followed by 6 it becomes ULONG_MAX, and further digits leave it there.
        value = value > (ULONG_MAX - digit) / 10 ? ULONG_MAX : value * 10 + digit;
    }
    return at > start;
}

// False past the end of the text, so callers can look at the next character without checking the
// length first.
bool IsAt(const std::string& text, size_t at, char c)
{
    return at < text.size() && text[at] == c;
}

// Whether "<row><separator><column><close>" begins at the position; end gets where it ends.
bool PositionAt(const std::string& line, size_t at, char separator, const char* close,
                unsigned long& row, unsigned long& column, size_t& end)
{
    // The tests run left to right and move the local copy of the position: past the row digits,
    // over the separator with ++at, then past the column digits. A failed attempt may already have
    // written row or column, so these mean something only when the result is true.
    if (!ReadDigits(line, at, row) || !IsAt(line, at, separator) || !ReadDigits(line, ++at, column))
        return false;
    // end is set before the closing text is compared, so it too counts only on success. The
    // position is at most the length of the line here, which compare requires.
    end = at + std::strlen(close);
    return line.compare(at, std::strlen(close), close) == 0;
}

// Plain ASCII ranges, so the answer does not depend on the locale or on whether char is signed.
bool IsWordCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsDigit(const std::string& text, size_t at)
{
    return at < text.size() && text[at] >= '0' && text[at] <= '9';
}
} // namespace

// The last "(line,col):" in the line, from the DirectX compilers, else the first ":line:col:",
// from Wine's. Scanned by hand: the compilers quote the source's words, and a pattern with ".*"
// recursed once per character of a long message and overflowed the stack.
bool EffectParser::FindMessagePosition(const std::string& line, unsigned long& row,
                                       unsigned long& column, size_t* textStart)
{
    size_t end = 0;
    bool found = false;
    // Walks from the last parenthesis to the left until one opens a position. In "a.fx(12,5):
    // error near 'f(1,2)'" the last one fails because a quote follows it instead of a colon, and
    // the next one gives row 12, column 5. The search stops after index 0, since open - 1 would
    // wrap round and start again from the end.
    for (size_t open = line.rfind('('); !found && open != std::string::npos;
         open = open == 0 ? std::string::npos : line.rfind('(', open - 1))
        found = PositionAt(line, open + 1, ',', "):", row, column, end);
    // Runs only when no parenthesis matched. It goes from left to right, so in ":3:14: error" the
    // first colon gives row 3, column 14; a colon not followed by a number is passed over.
    for (size_t colon = line.find(':'); !found && colon != std::string::npos;
         colon = line.find(':', colon + 1))
        found = PositionAt(line, colon + 1, ':', ":", row, column, end);
    // textStart is written only on success and points just after the closing colon.
    if (found && textStart)
        *textStart = end;
    return found;
}

// ---- Name tables ---------------------------------------------------------------------------

int EffectParser::ConstantTypeFromName(const std::string& text, std::string& expected)
{
    const ConstantTypeInfo* info = FindConstantType(text);
    if (info)
        return info->type;
    expected = "\"Matrix\", \"Float4\", \"MatrixArray\", \"MatrixArray4x3\" or \"Float4Array\"";
    return -1;
}

// A return of 0 does not mean failure by itself, because D3DDECLTYPE_FLOAT1 is 0 as well. Callers
// have to pass an empty expected and check whether it was filled, as ReadRegister does.
DWORD EffectParser::DeclTypeFromName(const std::string& text, std::string& expected)
{
    const DeclType* found = FindKey(kDeclTypes, text);
    if (found)
        return found->type;
    expected = KeyList(kDeclTypes);
    return 0;
}

// D3DDECLUSAGE_POSITION is 0, the same value as the failure result, so here too only a filled
// expected tells that the name was unknown.
DWORD EffectParser::DeclUsageFromName(const std::string& text, std::string& expected)
{
    const DeclUsage* found = FindKey(kDeclUsages, text);
    if (found)
        return found->usage;
    expected = KeyList(kDeclUsages);
    return 0;
}

// ---- Shader constants ----------------------------------------------------------------------

void EffectParser::ReadVertexShaderConstant(TiXmlElement* element)
{
    ReadShaderConstant(element, true);
}

void EffectParser::ReadPixelShaderConstant(TiXmlElement* element)
{
    ReadShaderConstant(element, false);
}

// Reads one constant in three steps: its type, the registers it occupies, then its value, which is
// either a variable or four literal numbers. Vertex and pixel constants share this code but have
// separate counters and separate lists. Each error adds a message and leaves the constant out of
// the pass.
void EffectParser::ReadShaderConstant(TiXmlElement* element, bool vertex)
{
    const char* kind = vertex ? "VertexShaderConstant" : "PixelShaderConstant";
    // A reference, so the assignments below change the member itself.
    int& counter = vertex ? m_nVertexRegister : m_nPixelRegister;
    const char* typeText = element->Attribute("Type");
    const char* valueText = element->Attribute("Value");
    if (!typeText || !valueText)
        return AddMessage(
            FormatString("Error in %s: the attributes Type and Value are needed\n", kind));
    std::string expected;
    int type = ConstantTypeFromName(typeText, expected);
    if (type < 0)
        return AddMessage(FormatString("Error in %s->Type: Find %s; Expected %s\n", kind, typeText,
                                       expected.c_str()));

    // Without Register the constant follows the previous one of the same kind; with it, counting
    // goes on from the given number. A Matrix at Register 4 takes c4 to c7, and the next constant
    // without Register gets c8.
    const char* registerText = element->Attribute("Register");
    int reg = counter;
    if (registerText)
    {
        if (!ReadInt(registerText, reg))
            reg = -1;
        counter = reg;
    }
    const char* arraySize = element->Attribute("ArraySize");
    // Read wide and capped, so that no size can overflow the register arithmetic below.
    long long count = arraySize ? std::max(0LL, std::strtoll(arraySize, nullptr, 10)) : 1;
    // The cap is one more than the number of registers, so an oversized array still fails the
    // range check below while the products stay small. Negative sizes have already become 0.
    count = std::min<long long>(count, kShaderConstantRegisters + 1);
    if (type == kConstantMatrixArray4x3)
        count *= 3;
    bool matrices = type == kConstantMatrix || type == kConstantMatrixArray;
    // count is what the pass and the variable receive, registers is the space taken. With
    // ArraySize 20, a MatrixArray has count 20 and takes 80 registers, a MatrixArray4x3 has 60 and
    // 60, and a Float4Array has 20 and 20.
    const long long registers = matrices ? 4 * count : count;
    // The counter moves before the range checks, so a constant refused for its range still uses up
    // its registers. The sum is made in long long and limited to INT_MAX, because Register itself
    // may be close to that limit.
    counter = static_cast<int>(std::min<long long>(reg + registers, INT_MAX));
    if (reg == -1)
        return AddMessage(FormatString("Error in %s->Register: Find %s; Expected Integer\n", kind,
                                       registerText ? registerText : "(no Register)"));
    if (reg < 0 || reg >= kShaderConstantRegisters)
        return AddMessage(FormatString("Error in %s->Register: Find %s; Expected 0 to %d\n", kind,
                                       registerText, kShaderConstantRegisters - 1));
    // The sum is the first register after the constant, so it may equal 256: a Matrix at c252 ends
    // at c255 and is accepted, one at c253 is refused.
    if (reg + registers > kShaderConstantRegisters)
        return AddMessage(FormatString("Error in %s->ArraySize: Find %s; Expected registers that "
                                       "end within c%d\n",
                                       kind, arraySize ? arraySize : "(no ArraySize)",
                                       kShaderConstantRegisters - 1));

    std::string name;
    // A "Variable:" value binds the constant to a named variable of the technique; any other text
    // falls through to the literal vector below.
    if (ResolveVariable(valueText, name))
    {
        // Each component takes its own ParamX to ParamW when present, else the shared Params, else
        // an empty string. Params="a" with ParamY="b" gives a, b, a, a.
        std::string tuning[4];
        const char* params = element->Attribute("Params");
        static const char* const kComponentParams[4] = {"ParamX", "ParamY", "ParamZ", "ParamW"};
        for (int i = 0; i < 4; ++i)
        {
            const char* own = element->Attribute(kComponentParams[i]);
            tuning[i] = own ? own : (params ? params : "");
        }
        // The declaration has to come before GetVariable, whose result is used right away without
        // a null test.
        m_Technique.DeclareVariable(name, m_nPassIndex, tuning[0], tuning[1], tuning[2], tuning[3]);
        EffectVariablePtr variable = m_Technique.GetVariable(name);
        variable->SetVectorArrayCapacity(static_cast<size_t>(count));
        if (type == kConstantMatrixArray)
            variable->SetMatrixArray(nullptr, 0);
        else if (type == kConstantMatrixArray4x3 || type == kConstantFloat4Array)
            variable->SetFloat4Array(nullptr, 0);
        // The variable is bound to the pass and also listed with its register and type text.
        // WriteConstantDeclarations and WriteSamplerDeclarations turn that list into HLSL, so a
        // constant must be read before the Code that uses its name.
        ShaderConstantType constantType = static_cast<ShaderConstantType>(type);
        if (vertex)
            m_Pass.AddVertexShaderConstant(reg, constantType, variable, static_cast<int>(count));
        else
            m_Pass.AddPixelShaderConstant(reg, constantType, variable, static_cast<int>(count));
        (vertex ? m_VertexConstants : m_PixelConstants)
            .push_back({reg, typeText, name, static_cast<int>(count)});
        return;
    }

    D3DXVECTOR4 vector;
    // White space around the numbers is optional, so "(1, 0.5 ,0, 1)" is read, while "(1,2,3)"
    // yields only three numbers and ends in the message below.
    if (std::sscanf(valueText, "(%f ,%f ,%f ,%f )", &vector.x, &vector.y, &vector.z, &vector.w) ==
        4)
    {
        // A literal has no name, so it is not added to the declaration lists: shader code gets no
        // generated line for it and must address its register itself.
        EffectVariable record;
        record.SetVector(vector);
        if (vertex)
            m_Pass.AddVertexShaderConstant(reg, static_cast<ShaderConstantType>(type), record);
        else
            m_Pass.AddPixelShaderConstant(reg, static_cast<ShaderConstantType>(type), record);
        return;
    }
    AddMessage(FormatString("Error in %s->Value: Find %s; Expected variable or vector\n", kind,
                            valueText));
}

// ---- Shader elements -----------------------------------------------------------------------

void EffectParser::ReadVertexShader(TiXmlElement* element)
{
    ReadShader(element, true);
}

void EffectParser::ReadPixelShader(TiXmlElement* element)
{
    ReadShader(element, false);
}

// Handles the children in document order, and the order matters: a Code element uses the Match
// and, for vertex shaders, the Declaration read before it. Elements with other names are skipped,
// and so is a Declaration inside a pixel shader.
void EffectParser::ReadShader(TiXmlElement* element, bool vertex)
{
    // Match data and the name belong to one shader element. Without this reset, a shader without a
    // Match would be bound to the variable of the one before it.
    m_strMatchVariable.clear();
    m_nMatchValue = 0;
    m_nMatchDefault = -1;
    const char* name = element->Attribute("Name");
    m_strShaderName = name ? name : "";
    for (TiXmlElement* child = element->FirstChildElement(); child;
         child = child->NextSiblingElement())
    {
        if (vertex && _stricmp(child->Value(), "Declaration") == 0)
            ReadDeclaration(child);
        else if (_stricmp(child->Value(), "Code") == 0)
            vertex ? ReadVertexShaderCode(child) : ReadPixelShaderCode(child);
        else if (_stricmp(child->Value(), "Match") == 0)
            ReadMatch(child);
    }
    // Link is applied after the children, so a Match inside the linking element is already known
    // and goes with the linked shader.
    const char* link = element->Attribute("Link");
    if (link)
        LinkShader(link, vertex);
}

// Adds a shader that an earlier Code stored under its Name, without compiling it again. The lookup
// in the map is exact, so unlike element and type names the link must agree in case. The match
// variable and value come from the linking element, not from the one that defined the shader.
void EffectParser::LinkShader(const std::string& link, bool vertex)
{
    if (vertex)
    {
        auto found = m_VertexShaders.find(link);
        if (found == m_VertexShaders.end())
            return AddMessage(FormatString("Can't find link to vertex shader %s\n", link.c_str()));
        EffectVariablePtr match = BindMatchVariable();
        m_Pass.AddVertexShader(found->second.shader.Get(), found->second.declaration.Get(), match,
                               match ? m_nMatchValue : 0);
        // The semantic names go with the linked shader and its declaration, since the linking
        // element need not have a Declaration of its own.
        m_Pass.SetVertexElements(found->second.semanticNames);
        return;
    }
    auto found = m_PixelShaders.find(link);
    if (found == m_PixelShaders.end())
        return AddMessage(FormatString("Can't find link to pixel shader %s\n", link.c_str()));
    EffectVariablePtr match = BindMatchVariable();
    m_Pass.AddPixelShader(found->second.Get(), match, match ? m_nMatchValue : 0);
}

// Only stores the match data in members; BindMatchVariable turns it into a variable when a Code or
// Link adds its shader. Value must name a variable and Equal must be an unsigned decimal number.
void EffectParser::ReadMatch(TiXmlElement* element)
{
    const char* value = element->Attribute("Value");
    std::string name;
    if (!value || !ResolveVariable(value, name))
        return AddMessage("Expected variable in 'Value' attribute\n");
    m_strMatchVariable = name;
    const char* equal = element->Attribute("Equal");
    unsigned matchValue = 0;
    if (!equal || std::sscanf(equal, "%u", &matchValue) != 1)
        return AddMessage("Expected integer in 'Equal' attribute\n");
    m_nMatchValue = matchValue;
    int matchDefault = -1;
    // Default is optional. When it is absent or unreadable, -1 stands for "no default", and
    // BindMatchVariable treats other negative numbers the same way.
    m_nMatchDefault = ReadInt(element->Attribute("Default"), matchDefault) ? matchDefault : -1;
}

// Returns null when the element had no Match, and callers then pass 0 as the match value.
// Otherwise it declares the variable for the current pass with empty tuning strings and gives it
// the default value, if there is one.
EffectVariablePtr EffectParser::BindMatchVariable()
{
    if (m_strMatchVariable.empty())
        return EffectVariablePtr();
    m_Technique.DeclareVariable(m_strMatchVariable, m_nPassIndex, "", "", "", "");
    EffectVariablePtr variable = m_Technique.GetVariable(m_strMatchVariable);
    if (m_nMatchDefault >= 0)
        variable->SetDword(static_cast<DWORD>(m_nMatchDefault));
    return variable;
}

// ---- Vertex declarations -------------------------------------------------------------------

void EffectParser::ReadDeclaration(TiXmlElement* element)
{
    // Streams, elements, names and usage counts start afresh for each Declaration, so elements
    // from an earlier shader cannot mix with the new ones.
    m_nStreamIndex = 0;
    m_VertexElements.clear();
    m_SemanticNames.clear();
    m_UsageCounts.clear();
    for (TiXmlElement* child = element->FirstChildElement(); child;
         child = child->NextSiblingElement())
    {
        if (_stricmp(child->Value(), "Stream") != 0)
            continue;
        ReadStream(child);
        // Only Stream elements advance the index, so other elements between them leave no gap in
        // the stream numbers.
        ++m_nStreamIndex;
    }
    // Direct3D needs this marker to find the end of the array. It is added even when no register
    // was accepted, which leaves a size of 1; this is why ReadVertexShaderCode asks for at least
    // 2.
    m_VertexElements.push_back(D3DDECL_END());
}

void EffectParser::ReadStream(TiXmlElement* element)
{
    // Offsets count from the start of a vertex within its own stream, so each stream begins at 0
    // again.
    m_nStreamOffset = 0;
    for (TiXmlElement* child = element->FirstChildElement(); child;
         child = child->NextSiblingElement())
        if (_stricmp(child->Value(), "Register") == 0)
            ReadRegister(child);
}

// Turns one Register element into a vertex element. Its place follows from document order: the
// current stream, and the sum of the sizes accepted before it in that stream.
void EffectParser::ReadRegister(TiXmlElement* element)
{
    const char* semantics = element->Attribute("Semantics");
    if (!semantics)
        return AddMessage("Error in Declaration->Stream->Register->Semantics: empty value\n");
    const char* numberText = element->Attribute("Number");
    int number = -1;
    if (!ReadInt(numberText, number) || number == -1)
        return AddMessage(
            FormatString("Error in Declaration->Stream->Register->Number: Find %s; Expected "
                         "Integer\n",
                         numberText ? numberText : "(no Number)"));
    const char* typeText = element->Attribute("Type");
    if (!typeText)
        return AddMessage("Error in Declaration->Stream->Register->Type: empty value\n");

    // Two separate strings, so a wrong type and a wrong semantic in the same element are both
    // reported before the method returns.
    std::string typeExpected, usageExpected;
    DWORD type = DeclTypeFromName(typeText, typeExpected);
    DWORD usage = DeclUsageFromName(semantics, usageExpected);
    // The first use of a semantic gets index 0, the next 1, because a new map entry starts at
    // zero. The counts run across all streams of the declaration, so a TEXCOORD in stream 0 and
    // another in stream 1 become TEXCOORD0 and TEXCOORD1.
    int usageIndex = m_UsageCounts[usage]++;
    m_SemanticNames.push_back(semantics);
    if (!typeExpected.empty())
        AddMessage(FormatString("Error in Declaration->Stream->Register->Type: Find %s; Expected "
                                "one of: %s\n",
                                typeText, typeExpected.c_str()));
    if (!usageExpected.empty())
        AddMessage(FormatString("Error in Declaration->Stream->Register->Semantic: Find %s; "
                                "Expected one of: %s\n",
                                semantics, usageExpected.c_str()));
    if (!typeExpected.empty() || !usageExpected.empty())
        return;
    D3DVERTEXELEMENT9 vertexElement = {
        static_cast<WORD>(m_nStreamIndex), static_cast<WORD>(m_nStreamOffset),
        static_cast<BYTE>(type),           D3DDECLMETHOD_DEFAULT,
        static_cast<BYTE>(usage),          static_cast<BYTE>(usageIndex)};
    m_VertexElements.push_back(vertexElement);
    // The lookup cannot return null here, since an unknown type has already returned above.
    // FLOAT3, FLOAT3 and FLOAT2 in one stream get the offsets 0, 12 and 24, and leave 32 for the
    // next element.
    m_nStreamOffset += FindKey(kDeclTypes, typeText)->bytes;
}

// ---- Code ----------------------------------------------------------------------------------

std::string EffectParser::WriteConstantDeclarations(const std::string& code) const
{
    std::string source;
    for (const ConstantDeclaration& declaration : m_VertexConstants)
        source += ConstantLine(declaration);
    return source + code;
}

std::string EffectParser::WriteSamplerDeclarations(const std::string& code) const
{
    // A texture on stage 0 bound to the variable diffuse becomes "sampler diffuse :
    // register(s0);". Samplers come first, then the constants, then the code, with an empty line
    // between the parts.
    std::string source;
    for (const SamplerDeclaration& sampler : m_Samplers)
        source += FormatString("sampler %s : register(s%u);\n", sampler.variableName.c_str(),
                               static_cast<unsigned>(sampler.stage));
    source += "\n";
    for (const ConstantDeclaration& declaration : m_PixelConstants)
        source += ConstantLine(declaration);
    return source + "\n" + code;
}

// "E5" and three digits, neither inside a word nor followed by a fourth digit.
bool EffectParser::HasFailureMessage(const std::string& messages)
{
    for (size_t at = messages.find("E5"); at != std::string::npos; at = messages.find("E5", at + 1))
    {
        if (at > 0 && IsWordCharacter(messages[at - 1]))
            continue;
        // IsDigit is false past the end of the text, so a message that breaks off after "E50" is
        // handled, and "E5017" as the very last characters still counts.
        if (IsDigit(messages, at + 2) && IsDigit(messages, at + 3) && IsDigit(messages, at + 4) &&
            !IsDigit(messages, at + 5))
            return true;
    }
    return false;
}

std::string EffectParser::FormatCompileErrors(const std::string& source,
                                              const std::string& messages)
{
    // The source must be the exact text given to the compiler, with the generated declarations in
    // front, because the row numbers in the messages count those lines too.
    std::vector<std::string> lines = SplitSourceLines(source);
    std::string result;
    size_t start = 0;
    // The last piece sets start to one past the size, which ends the loop; with <= an ending
    // without a line break is handled like any other line.
    while (start <= messages.size())
    {
        size_t end = messages.find_first_of("\r\n", start);
        std::string line = messages.substr(start, end == std::string::npos ? end : end - start);
        start = end == std::string::npos ? messages.size() + 1 : end + 1;
        unsigned long row = 0, column = 0;
        // Lines that name no position are left out, and so are the empty pieces between the two
        // characters of a "\r\n" pair.
        if (!FindMessagePosition(line, row, column))
            continue;
        result += line + "\n";
        // A position outside the source shows the message alone.
        if (row == 0 || row > lines.size())
            continue;
        std::string shown = lines[row - 1];
        shown.erase(std::remove(shown.begin(), shown.end(), '\r'), shown.end());
        // Keeps the caret within one place of the end of the line: on a line of 10 characters,
        // column 500 becomes 11. The column may be as large as ULONG_MAX, which would otherwise
        // ask for a string of that many spaces.
        column = std::min<unsigned long>(column, shown.size() + 1);
        result += shown + "\n" + std::string(column, ' ') + "^\n";
    }
    return result;
}

// The caller owns the returned buffer and must release it. On failure the result is null, nothing
// is left to release, and failure holds the formatted messages, which may be empty if none of them
// named a position.
ID3DXBuffer* EffectParser::BuildShader(TiXmlElement* code, const std::string& source, bool hlsl,
                                       bool vertex, std::string& failure)
{
    ID3DXBuffer* byteCode = nullptr;
    ID3DXBuffer* errors = nullptr;
    HRESULT hr;
    if (hlsl)
    {
        // Profile and Entry matter only for HLSL; without them the entry point is main and the
        // profile vs_2_0 or ps_2_0. Assembly states its version in its own text.
        const char* profile = code->Attribute("Profile");
        const char* entry = code->Attribute("Entry");
        hr = D3DXCompileShader(source.c_str(), static_cast<UINT>(source.size()), nullptr, nullptr,
                               entry ? entry : "main",
                               profile ? profile : (vertex ? "vs_2_0" : "ps_2_0"), 0, &byteCode,
                               &errors, nullptr);
    }
    else
        hr = D3DXAssembleShader(source.c_str(), static_cast<UINT>(source.size()), nullptr, nullptr,
                                0, &byteCode, &errors);
    // The messages are copied into a string before their buffer is released, and they are read
    // after a success too, because the check below needs them.
    std::string messages = MessageText(errors);
    ReleaseComPtr(errors);
    // Wine's compiler reports features it lacks with an "E5xxx" message and a success code,
    // and hands back a truncated shader.
    if (SUCCEEDED(hr) && byteCode && !HasFailureMessage(messages))
        return byteCode;
    // Byte code can exist here, when the call succeeded but its messages reported a failure, so it
    // has to be released.
    ReleaseComPtr(byteCode);
    failure = FormatCompileErrors(source, messages);
    return nullptr;
}

// Compiles the code, creates the declaration and the shader on the device, adds both to the pass
// and stores them under the element's Name for later links. Code that does not compile gives a
// message and reading goes on; a refusal by the device gives a message and throws.
void EffectParser::ReadVertexShaderCode(TiXmlElement* element)
{
    // Only a first child that is text counts as code; an empty element or one that starts with
    // something else is passed over without a message.
    const TiXmlNode* first = element->FirstChild();
    if (!first || !first->ToText())
        return;
    // A declaration holds at least one element before its end marker.
    if (m_VertexElements.size() < 2)
        return AddMessage("Error in vertex shader: no Declaration with a register before its "
                          "Code\n");
    bool hlsl = IsHlsl(element);
    std::string source = hlsl ? WriteConstantDeclarations(first->ValueStr()) : first->ValueStr();
    std::string failure;
    ID3DXBuffer* byteCode = BuildShader(element, source, hlsl, true, failure);
    if (!byteCode)
        return AddMessage(FormatString("Error in vertex shader: %s\n", failure.c_str()));

    const char* effectName = m_pEffect->GetName().c_str();
    IDirect3DDevice9* device = DeviceStateCache::Instance()->GetDevice();
    IDirect3DVertexDeclaration9* declaration = nullptr;
    // Having no device is turned into an error code, so it takes the same path as a refused
    // declaration: message, release and throw.
    HRESULT hr = device ? device->CreateVertexDeclaration(m_VertexElements.data(), &declaration)
                        : D3DERR_INVALIDCALL;
    if (FAILED(hr))
    {
        // The exception leaves the method at once and these are raw pointers, so what is held so
        // far must be released by hand before each throw.
        ReleaseComPtr(byteCode);
        AddMessage(FormatString("Effect %s: Failed to create vertex declaration: %s\n", effectName,
                                DXErrorName(hr)));
        throw ErrorVertexShaderLoading();
    }
    IDirect3DVertexShader9* shader = nullptr;
    hr = device->CreateVertexShader(static_cast<const DWORD*>(byteCode->GetBufferPointer()),
                                    &shader);
    ReleaseComPtr(byteCode);
    if (FAILED(hr))
    {
        ReleaseComPtr(declaration);
        AddMessage(FormatString("Effect %s: Failed to create vertex shader: %s\n", effectName,
                                DXErrorName(hr)));
        throw ErrorVertexShaderLoading();
    }
    EffectVariablePtr match = BindMatchVariable();
    m_Pass.AddVertexShader(shader, declaration, match, match ? m_nMatchValue : 0);
    m_Pass.SetVertexElements(m_SemanticNames);
    // Only named shaders can be linked to. A name used again replaces the stored shader for the
    // links that follow.
    if (!m_strShaderName.empty())
        m_VertexShaders[m_strShaderName] = {ComReference<IDirect3DVertexShader9>(shader),
                                            m_SemanticNames,
                                            ComReference<IDirect3DVertexDeclaration9>(declaration)};
    // The method's own references are given up last, after the pass and the table have received
    // the pointers.
    ReleaseComPtr(shader);
    ReleaseComPtr(declaration);
}

// Follows the same path as the vertex version, with no declaration to check or create. HLSL code
// gets sampler and constant lines in front, so the stage textures and pixel constants of the pass
// must have been read by now.
void EffectParser::ReadPixelShaderCode(TiXmlElement* element)
{
    const TiXmlNode* first = element->FirstChild();
    if (!first || !first->ToText())
        return;
    bool hlsl = IsHlsl(element);
    std::string source = hlsl ? WriteSamplerDeclarations(first->ValueStr()) : first->ValueStr();
    std::string failure;
    ID3DXBuffer* byteCode = BuildShader(element, source, hlsl, false, failure);
    if (!byteCode)
        return AddMessage(FormatString("Error in pixel shader: \n%s\n", failure.c_str()));

    IDirect3DDevice9* device = DeviceStateCache::Instance()->GetDevice();
    IDirect3DPixelShader9* shader = nullptr;
    HRESULT hr = device ? device->CreatePixelShader(
                              static_cast<const DWORD*>(byteCode->GetBufferPointer()), &shader)
                        : D3DERR_INVALIDCALL;
    // Released before the result is tested, so this one call covers both success and failure.
    ReleaseComPtr(byteCode);
    if (FAILED(hr))
    {
        AddMessage(FormatString("Effect %s: Failed to create pixel shader: %s\n",
                                m_pEffect->GetName().c_str(), DXErrorName(hr)));
        throw ErrorPixelShaderLoading();
    }
    // Bound only after the shader exists, so code that fails to compile or is refused does not
    // declare its match variable.
    EffectVariablePtr match = BindMatchVariable();
    m_Pass.AddPixelShader(shader, match, match ? m_nMatchValue : 0);
    if (!m_strShaderName.empty())
        m_PixelShaders[m_strShaderName] = ComReference<IDirect3DPixelShader9>(shader);
    ReleaseComPtr(shader);
}
