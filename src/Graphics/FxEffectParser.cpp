// The water's effect text: the directive pass over its lines, the tokens, and the reader of the
// declarations and the technique, with the render- and sampler-state names of the material
// effects' tables.
#include "Graphics/FxEffectParser.h"

#include "Graphics/EffectParser.h"
#include "Utils/Utils.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>
#include <tuple>

namespace
{
bool IsIdentifierStart(char c)
{
    // The cast matters because the character functions are undefined for negative values, which a
    // plain char above 0x7F can have.
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool IsIdentifierCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool IsDigitCharacter(char c)
{
    return c >= '0' && c <= '9';
}

bool IsBlank(char c)
{
    // The newline is left out because the callers treat it as the end of a line. The carriage
    // return is included, so text with CR LF line ends reads like text with plain LF.
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

bool SameText(const std::string& a, const char* b)
{
    // Ignores case. State names in a pass are compared this way, while keywords, types and
    // parameter names have to match exactly.
    return _stricmp(a.c_str(), b) == 0;
}

FxError MakeError(FxPosition position, const std::string& text)
{
    return {position, text};
}

// ---- Directives ------------------------------------------------------------------------------

struct OpenBlock
{
    // The place of the #ifdef or #ifndef, kept to report a block that is never closed.
    FxPosition position;
    // Whether the text around the block was being kept when it opened. A block nested in dropped
    // text stays dropped whatever its own condition says.
    bool parentActive;
    // Already inverted for #ifndef, so true means that the part before #else is kept.
    bool condition;
    bool inElse;
};

// Where a line leaves a block comment open; the line's own text is scanned from the state the
// previous line left.
bool EndsInsideComment(const char* line, size_t length, bool inside)
{
    for (size_t i = 0; i < length; ++i)
    {
        if (inside)
        {
            if (line[i] == '*' && i + 1 < length && line[i + 1] == '/')
            {
                inside = false;
                ++i;
            }
        }
        else if (line[i] == '/' && i + 1 < length && line[i + 1] == '/')
            return false;
        else if (line[i] == '/' && i + 1 < length && line[i + 1] == '*')
        {
            inside = true;
            ++i;
        }
    }
    return inside;
}

// The word after the '#' and the rest of the line up to a line comment, without blanks.
void SplitDirective(const char* line, size_t length, size_t hash, std::string& word,
                    std::vector<std::string>& arguments)
{
    // Blanks between the '#' and the word are allowed. The line "# ifdef WAVES // note" gives the
    // word "ifdef" and the single argument "WAVES".
    size_t at = hash + 1;
    while (at < length && IsBlank(line[at]))
        ++at;
    while (at < length && IsIdentifierCharacter(line[at]))
        word += line[at++];
    for (;;)
    {
        while (at < length && IsBlank(line[at]))
            ++at;
        if (at >= length || (line[at] == '/' && at + 1 < length && line[at + 1] == '/'))
            return;
        std::string argument;
        while (at < length && !IsBlank(line[at]) &&
               !(line[at] == '/' && at + 1 < length && line[at + 1] == '/'))
            argument += line[at++];
        arguments.push_back(argument);
    }
}

bool IsIdentifier(const std::string& text)
{
    if (text.empty() || !IsIdentifierStart(text[0]))
        return false;
    return std::all_of(text.begin(), text.end(), IsIdentifierCharacter);
}

// ---- Tokens ----------------------------------------------------------------------------------

struct Token
{
    // End comes first and is the default kind, so the untouched token that Read returns when the
    // text runs out already says so.
    enum Kind
    {
        End,
        Identifier,
        Number,
        Symbol
    };
    Kind kind = End;
    std::string text;
    FxPosition position;
};

std::string Describe(const Token& token)
{
    return token.kind == Token::End ? "the end of the text" : "'" + token.text + "'";
}

// Carries no data: whoever throws it has already put the message into the error list. It only
// unwinds to Reader::Read, which ends the reading there.
struct SyntaxError
{
};

// Cuts the preprocessed text into tokens with one token of lookahead and tracks the line and
// column as it goes. It refers to the text without copying it, so the string has to live as long
// as the lexer. Its error list is also the one the reader reports into.
class Lexer
{
public:
    explicit Lexer(const std::string& text) : m_Text(text) {}

    // The reference points at the single lookahead slot, which the next token read overwrites.
    // Next returns a copy for that reason.
    const Token& Peek()
    {
        if (!m_bPeeked)
        {
            m_Next = Read();
            m_bPeeked = true;
        }
        return m_Next;
    }

    Token Next()
    {
        Peek();
        m_bPeeked = false;
        return m_Next;
    }

    // The raw text after an opening brace just read, up to its closing brace, which is
    // consumed; comments of the assembler (';' and '//' to the line's end, '/* */') may hold
    // braces. False at the end of the text.
    bool ReadBlock(std::string& body)
    {
        // Starts at the raw read position, so no token may be waiting in the lookahead: peeking
        // first would have moved past the start of the block. The caller fetches the brace with
        // Next, which leaves the lookahead empty.
        const size_t start = m_nAt;
        while (m_nAt < m_Text.size())
        {
            const char c = m_Text[m_nAt];
            // Seen only outside comments, as the branches below skip those whole. Nested braces
            // are not counted, so the first such '}' ends the block.
            if (c == '}')
            {
                body = m_Text.substr(start, m_nAt - start);
                Advance();
                return true;
            }
            if (c == ';' || (c == '/' && At(1) == '/'))
                while (m_nAt < m_Text.size() && m_Text[m_nAt] != '\n')
                    Advance();
            else if (c == '/' && At(1) == '*')
                SkipBlockComment();
            else
                Advance();
        }
        return false;
    }

    FxPosition Position() const { return {m_nLine, m_nColumn}; }
    std::vector<FxError>& Errors() { return m_Errors; }

private:
    char At(size_t ahead) const
    {
        // Past the end this gives a zero character, which matches none of the tests made on it, so
        // callers can look ahead without checking the length.
        return m_nAt + ahead < m_Text.size() ? m_Text[m_nAt + ahead] : '\0';
    }

    void Advance()
    {
        // Every move through the text goes through here, which keeps the position right for
        // messages. Columns count bytes, and a tab counts as one. The caller makes sure that a
        // character is left.
        if (m_Text[m_nAt] == '\n')
        {
            ++m_nLine;
            m_nColumn = 1;
        }
        else
            ++m_nColumn;
        ++m_nAt;
    }

    // From the "/*"; the rest of the text when it is not closed.
    bool SkipBlockComment()
    {
        Advance();
        Advance();
        while (m_nAt < m_Text.size())
        {
            if (m_Text[m_nAt] == '*' && At(1) == '/')
            {
                Advance();
                Advance();
                return true;
            }
            Advance();
        }
        return false;
    }

    void SkipSpaceAndComments()
    {
        while (m_nAt < m_Text.size())
        {
            const char c = m_Text[m_nAt];
            if (IsBlank(c) || c == '\n')
                Advance();
            else if (c == '/' && At(1) == '/')
                while (m_nAt < m_Text.size() && m_Text[m_nAt] != '\n')
                    Advance();
            else if (c == '/' && At(1) == '*')
            {
                // Remembered before skipping, so that the message points at the opening mark and
                // not at the end of the text.
                const FxPosition open = Position();
                if (!SkipBlockComment())
                {
                    m_Errors.push_back(MakeError(open, "comment without its closing '*/'"));
                    throw SyntaxError();
                }
            }
            else
                return;
        }
    }

    void ReadDigits()
    {
        while (IsDigitCharacter(At(0)))
            Advance();
    }

    Token Read()
    {
        SkipSpaceAndComments();
        Token token;
        token.position = Position();
        if (m_nAt >= m_Text.size())
            return token;
        const size_t start = m_nAt;
        const char c = m_Text[m_nAt];
        // A sign belongs to a number only when a digit, or a point and a digit, follows it, as in
        // "-3" or "+.5". Any other sign is reported as an unexpected character, since the text has
        // no arithmetic.
        const bool sign = (c == '-' || c == '+') &&
                          (IsDigitCharacter(At(1)) || (At(1) == '.' && IsDigitCharacter(At(2))));
        if (IsIdentifierStart(c))
        {
            token.kind = Token::Identifier;
            while (IsIdentifierCharacter(At(0)))
                Advance();
        }
        else if (sign || IsDigitCharacter(c) || (c == '.' && IsDigitCharacter(At(1))))
        {
            token.kind = Token::Number;
            if (sign)
                Advance();
            // A hex digit must follow the prefix. A bare "0x" is read as the number 0, and the 'x'
            // left behind then makes it malformed.
            if (At(0) == '0' && (At(1) == 'x' || At(1) == 'X') &&
                std::isxdigit(static_cast<unsigned char>(At(2))))
            {
                Advance();
                Advance();
                while (std::isxdigit(static_cast<unsigned char>(At(0))))
                    Advance();
            }
            else
            {
                ReadDigits();
                if (At(0) == '.')
                {
                    Advance();
                    ReadDigits();
                }
                // The 'e' counts as an exponent only when digits follow, perhaps after a sign:
                // "2e-3" is one number, while "2e" leaves the 'e' standing and is refused below.
                if ((At(0) == 'e' || At(0) == 'E') &&
                    (IsDigitCharacter(At(1)) ||
                     ((At(1) == '-' || At(1) == '+') && IsDigitCharacter(At(2)))))
                {
                    Advance();
                    Advance();
                    ReadDigits();
                }
                // The suffix stays in the token's text. ExpectNumber is not disturbed by it, as
                // strtof stops at the first character it cannot use: "0.5f" gives 0.5.
                if (At(0) == 'f' || At(0) == 'F')
                    Advance();
            }
            // Without this, "12abc" would split into a number and a word, and the message would
            // complain about the wrong thing.
            if (IsIdentifierCharacter(At(0)))
            {
                m_Errors.push_back(MakeError(token.position, "malformed number"));
                throw SyntaxError();
            }
        }
        else if (std::strchr(";:={}[]<>,", c) && c != '\0')
        {
            // strchr also finds the zero that ends its own string, hence the test for a zero
            // character in the condition. A zero byte in the text is thereby reported below as an
            // unexpected byte.
            token.kind = Token::Symbol;
            Advance();
        }
        else
        {
            const unsigned char byte = static_cast<unsigned char>(c);
            m_Errors.push_back(MakeError(
                token.position, std::isprint(byte) ? FormatString("unexpected character '%c'", c)
                                                   : FormatString("unexpected byte 0x%02X", byte)));
            throw SyntaxError();
        }
        token.text = m_Text.substr(start, m_nAt - start);
        return token;
    }

    const std::string& m_Text;
    size_t m_nAt = 0;
    unsigned m_nLine = 1;
    unsigned m_nColumn = 1;
    Token m_Next;
    bool m_bPeeked = false;
    std::vector<FxError> m_Errors;
};

// ---- Reader ----------------------------------------------------------------------------------

struct TypeInfo
{
    // One row per type. The components are the number of initial values a declaration must give,
    // the registers the number of four-float registers the type fills. A float3 has three
    // components but still takes a whole register.
    const char* name;
    FxType type;
    unsigned components;
    unsigned registers;
};

const TypeInfo kTypes[] = {
    {"float", FxType::Float, 1, 1},        {"float2", FxType::Float2, 2, 1},
    {"float3", FxType::Float3, 3, 1},      {"float4", FxType::Float4, 4, 1},
    {"float4x4", FxType::Float4x4, 16, 4}, {"texture", FxType::Texture, 0, 0},
};

const TypeInfo* FindType(const std::string& name)
{
    for (const TypeInfo& info : kTypes)
        if (name == info.name)
            return &info;
    return nullptr;
}

const TypeInfo& InfoOf(FxType type)
{
    for (const TypeInfo& info : kTypes)
        if (info.type == type)
            return info;
    // Only reached for a type without a row in the table, so that the function has something to
    // refer to.
    return kTypes[0];
}

// An assignment's right side as written: a word or number, a <binding> or an asm block.
struct Value
{
    enum Kind
    {
        Word,
        Binding,
        Asm
    };
    // The kind tells which fields count. The token is set in each case, because messages about the
    // value use its position: it is the word or number itself, the parameter's name for a binding,
    // or the word "asm".
    Kind kind = Word;
    Token token;
    FxShaderText shader;
};

// What an assignment sets. It decides which kind of index and value are accepted, and is part of
// the key that finds repeated assignments.
enum class Slot
{
    Render,
    Sampler,
    Texture,
    VertexConstant,
    PixelConstant,
    VertexShader,
    PixelShader
};

// Reads the grammar top down, one method per construct, and fills the description as it goes.
// There are two kinds of fault: Stop is for text whose structure is broken and ends the reading,
// while Fail is for text that reads well but means something wrong, so that further faults can
// still be found in the same run.
class Reader
{
public:
    Reader(const std::string& text, FxDescription& description)
        : m_Lexer(text), m_Description(description)
    {
    }

    void Read()
    {
        // Nothing is left to do in the handler, since the message was recorded before the throw.
        // Parse sees the filled error list and discards what was read so far.
        try
        {
            ReadTopLevel();
        }
        catch (const SyntaxError&)
        {
        }
    }

    std::vector<FxError>& Errors() { return m_Lexer.Errors(); }

private:
    void Fail(FxPosition position, const std::string& text)
    {
        Errors().push_back(MakeError(position, text));
    }

    [[noreturn]] void Stop(FxPosition position, const std::string& text)
    {
        Fail(position, text);
        throw SyntaxError();
    }

    // Consumes the token even when it is the wrong one, which does no harm because Stop does not
    // return. Symbols are one character long, so comparing the first is enough.
    Token ExpectSymbol(char symbol, const char* after)
    {
        Token token = m_Lexer.Next();
        if (token.kind != Token::Symbol || token.text[0] != symbol)
            Stop(token.position,
                 std::string("expected '") + symbol + "' " + after + ", found " + Describe(token));
        return token;
    }

    Token ExpectIdentifier(const char* what)
    {
        Token token = m_Lexer.Next();
        if (token.kind != Token::Identifier)
            Stop(token.position, std::string("expected ") + what + ", found " + Describe(token));
        return token;
    }

    bool PeekSymbol(char symbol)
    {
        const Token& token = m_Lexer.Peek();
        return token.kind == Token::Symbol && token.text[0] == symbol;
    }

    void ReadTopLevel()
    {
        bool techniqueSeen = false;
        for (;;)
        {
            Token token = m_Lexer.Next();
            if (token.kind == Token::End)
                break;
            if (token.kind == Token::Identifier && token.text == "technique")
            {
                // The flag tells ReadTechnique that this is a second technique, which is still
                // read to its end.
                ReadTechnique(token, techniqueSeen);
                techniqueSeen = true;
                continue;
            }
            const TypeInfo* type = token.kind == Token::Identifier ? FindType(token.text) : nullptr;
            if (!type)
                Stop(token.position, "expected a declaration (float, float2, float3, float4, "
                                     "float4x4 or texture) or a technique, found " +
                                         Describe(token));
            ReadDeclaration(*type);
        }
        // Reported at the end of the text. A syntax error leaves the loop by exception, so this
        // message is not added on top of one.
        if (!techniqueSeen)
            Fail(m_Lexer.Position(), "the effect has no technique");
    }

    void ReadDeclaration(const TypeInfo& type)
    {
        Token name = ExpectIdentifier("a parameter name");
        ExpectSymbol(':', "after the parameter name");
        Token semantic = ExpectIdentifier("a semantic");
        FxParameter parameter;
        parameter.name = name.text;
        parameter.semantic = semantic.text;
        parameter.type = type.type;
        if (PeekSymbol('='))
        {
            m_Lexer.Next();
            ReadInitialValue(type, parameter);
        }
        ExpectSymbol(';', "after the declaration");
        // Checked only after the closing ';', so that a repeated name or semantic leaves the lexer
        // at the start of the next declaration. The repeated parameter itself is not added.
        for (const FxParameter& other : m_Description.parameters)
        {
            if (other.name == parameter.name)
                return Fail(name.position,
                            "the parameter '" + parameter.name + "' is declared twice");
            if (other.semantic == parameter.semantic)
                return Fail(semantic.position, "the semantic '" + parameter.semantic +
                                                   "' is declared twice, by '" + other.name +
                                                   "' and '" + parameter.name + "'");
        }
        m_Description.parameters.push_back(parameter);
    }

    float ExpectNumber()
    {
        Token token = m_Lexer.Next();
        if (token.kind != Token::Number)
            Stop(token.position, "expected a number, found " + Describe(token));
        return std::strtof(token.text.c_str(), nullptr);
    }

    void ReadInitialValue(const TypeInfo& type, FxParameter& parameter)
    {
        // Taken before the value is read, because a wrong count is known only at its end but
        // should be reported at its start.
        const FxPosition at = m_Lexer.Peek().position;
        unsigned count = 0;
        if (PeekSymbol('{'))
        {
            m_Lexer.Next();
            for (;;)
            {
                const float number = ExpectNumber();
                // Values past the sixteenth are counted but not stored, so the array is not
                // overrun and the message can still give the true number: a float4x4 with 17
                // values is told that it takes 16, not 17.
                if (count < 16)
                    parameter.values[count] = number;
                ++count;
                if (PeekSymbol('}'))
                    break;
                ExpectSymbol(',', "between the values");
            }
            m_Lexer.Next();
        }
        else
        {
            // A number without braces counts as one value, which suits a float. For a float3 the
            // count of 1 differs from 3 and is reported.
            parameter.values[0] = ExpectNumber();
            count = 1;
        }
        if (type.type == FxType::Texture)
            Fail(at, "a texture parameter takes no initial value");
        else if (count != type.components)
            Fail(at, std::string(type.name) + " '" + parameter.name + "' takes " +
                         std::to_string(type.components) + " values, not " + std::to_string(count));
    }

    void ReadTechnique(const Token& keyword, bool second)
    {
        Token name = ExpectIdentifier("a technique name");
        // Reported before the body is read, yet the body is still read so that its own faults show
        // up too. Its passes are dropped further down, and the first technique stays in the
        // description.
        if (second)
            Fail(keyword.position,
                 "a second technique '" + name.text + "': an effect holds one technique");
        ExpectSymbol('{', "after the technique name");
        std::vector<FxPass> passes;
        while (!PeekSymbol('}'))
        {
            Token pass = ExpectIdentifier("'pass' or '}'");
            if (pass.text != "pass")
                Stop(pass.position, "expected 'pass' or '}', found " + Describe(pass));
            ReadPass(passes);
        }
        m_Lexer.Next();
        if (passes.empty())
            Fail(keyword.position, "the technique '" + name.text + "' has no pass");
        if (second)
            return;
        m_Description.techniqueName = name.text;
        m_Description.passes = std::move(passes);
    }

    void ReadPass(std::vector<FxPass>& passes)
    {
        Token name = ExpectIdentifier("a pass name");
        for (const FxPass& other : passes)
            if (other.name == name.text)
                Fail(name.position, "the pass '" + name.text + "' is named twice");
        FxPass pass;
        pass.name = name.text;
        pass.position = name.position;
        ExpectSymbol('{', "after the pass name");
        // Repeated assignments are looked for within one pass only, so two passes may set the same
        // state.
        m_Assigned.clear();
        while (!PeekSymbol('}'))
            ReadAssignment(pass);
        m_Lexer.Next();
        // A pass has both shaders or neither. This can be judged only after its last assignment,
        // although the message points at the pass's name.
        if (pass.vertexShader.present != pass.pixelShader.present)
            Fail(name.position, "the pass '" + pass.name + "' has a " +
                                    (pass.vertexShader.present ? "vertex" : "pixel") +
                                    " shader but no " +
                                    (pass.vertexShader.present ? "pixel" : "vertex") + " shader");
        passes.push_back(std::move(pass));
    }

    Value ReadValue()
    {
        Value value;
        value.token = m_Lexer.Next();
        const Token& token = value.token;
        if (token.kind == Token::Identifier && token.text == "asm")
        {
            Token open = ExpectSymbol('{', "after 'asm'");
            std::string body;
            if (!m_Lexer.ReadBlock(body))
                Stop(open.position, "the asm block has no closing '}'");
            value.kind = Value::Asm;
            value.shader.present = true;
            value.shader.position = open.position;
            value.shader.firstLine = open.position.line;
            // Pads the first line so that columns in the block equal columns in the file. With the
            // brace in column 10, ten spaces put the first character after it in column 11, where
            // it stands in the file. PlaceMessages depends on this to shift rows only.
            value.shader.source = std::string(open.position.column, ' ') + body;
            return value;
        }
        if (token.kind == Token::Symbol && token.text[0] == '<')
        {
            value.kind = Value::Binding;
            value.token = ExpectIdentifier("a parameter name");
            ExpectSymbol('>', "after the parameter name");
            return value;
        }
        if (token.kind != Token::Identifier && token.kind != Token::Number)
            Stop(token.position, "expected a value, found " + Describe(token));
        return value;
    }

    void ReadAssignment(FxPass& pass)
    {
        Token state = ExpectIdentifier("a state name or '}'");
        bool indexed = false;
        unsigned index = 0;
        FxPosition indexAt;
        if (PeekSymbol('['))
        {
            m_Lexer.Next();
            Token number = m_Lexer.Next();
            indexAt = number.position;
            char* end = nullptr;
            // Base 10 stops at the first character that is not a digit, so "0x1", "1.5" and "2f"
            // leave a rest and are refused. The explicit sign test is needed because strtoull
            // would accept "-1" and wrap it to a huge value.
            const unsigned long long parsed = std::strtoull(number.text.c_str(), &end, 10);
            if (number.kind != Token::Number || *end != '\0' || number.text[0] == '-' ||
                number.text[0] == '+')
                Stop(number.position, "expected an index, found " + Describe(number));
            // An index too large for the type is capped instead of cut. Cutting 4294967296 would
            // give 0 and pass as a good index, while the cap fails the range checks later on.
            index = static_cast<unsigned>(std::min<unsigned long long>(parsed, 0xFFFFFFFFu));
            indexed = true;
            ExpectSymbol(']', "after the index");
        }
        ExpectSymbol('=', "after the state name");
        Value value = ReadValue();
        ExpectSymbol(';', "after the value");
        Apply(pass, state, indexed, index, indexAt, value);
    }

    // The assignment's meaning; every fault here leaves the reading itself intact.
    void Apply(FxPass& pass, const Token& state, bool indexed, unsigned index, FxPosition indexAt,
               const Value& value)
    {
        const std::string& name = state.text;
        Slot slot = Slot::Render;
        DWORD id = 0;
        std::string expected;
        if (SameText(name, "VertexShader"))
            slot = Slot::VertexShader;
        else if (SameText(name, "PixelShader"))
            slot = Slot::PixelShader;
        else if (SameText(name, "Texture"))
            slot = Slot::Texture;
        else if (SameText(name, "VertexShaderConstantF"))
            slot = Slot::VertexConstant;
        else if (SameText(name, "PixelShaderConstantF"))
            slot = Slot::PixelConstant;
        else
        {
            // A non-empty list of expected names is how the lookup says that it does not know the
            // name. Sampler states are tried first, then render states with the list emptied
            // again, and a name unknown to both is an error.
            id = EffectParser::SamplerStateFromName(name, expected);
            slot = Slot::Sampler;
            if (!expected.empty())
            {
                expected.clear();
                id = EffectParser::RenderStateFromName(name, expected);
                slot = Slot::Render;
            }
            if (!expected.empty())
                return Fail(state.position, "unknown state '" + name + "'");
        }

        const bool wantsIndex = slot == Slot::Sampler || slot == Slot::Texture ||
                                slot == Slot::VertexConstant || slot == Slot::PixelConstant;
        if (wantsIndex && !indexed)
            return Fail(state.position, name + " needs an index, as in " + name + "[0]");
        if (!wantsIndex && indexed)
            return Fail(indexAt, name + " takes no index");
        const bool wantsAsm = slot == Slot::VertexShader || slot == Slot::PixelShader;
        const bool wantsBinding =
            slot == Slot::Texture || slot == Slot::VertexConstant || slot == Slot::PixelConstant;
        // Unequal in either direction is a fault: a shader state without an asm block, or an asm
        // block given to something else. The binding test below works the same way.
        if (wantsAsm != (value.kind == Value::Asm))
            return Fail(value.token.position,
                        wantsAsm ? name + " takes an asm { } block"
                                 : "an asm block is a value of VertexShader or PixelShader only");
        if (wantsBinding != (value.kind == Value::Binding))
            return Fail(value.token.position, wantsBinding
                                                  ? name + " takes a parameter, as in <name>"
                                                  : name + " takes a value, not a parameter");
        if ((slot == Slot::Sampler || slot == Slot::Texture) && index >= FxEffectParser::kSamplers)
            return Fail(indexAt, FormatString("sampler %u is outside 0-%u", index,
                                              FxEffectParser::kSamplers - 1));

        // The id stays 0 for everything but states, and the index stays 0 for whatever takes none,
        // so the three parts together name exactly one target. The same sampler state at [0] and
        // at [1] gives two keys, while a repeat at [0] is refused.
        if (!m_Assigned.insert(std::make_tuple(slot, index, id)).second)
            return Fail(state.position, "the pass sets " + name +
                                            (indexed ? FormatString("[%u]", index) : "") +
                                            " twice");

        switch (slot)
        {
        case Slot::VertexShader:
            pass.vertexShader = value.shader;
            return;
        case Slot::PixelShader:
            pass.pixelShader = value.shader;
            return;
        case Slot::Texture:
        case Slot::VertexConstant:
        case Slot::PixelConstant:
            return Bind(pass, slot, index, indexAt, value.token);
        case Slot::Sampler:
        {
            // The returned word cannot signal a failure, as every 32-bit value may be a real one.
            // The flag beside it does, and a bad word is then left out of the pass.
            const DWORD word = StateWord(id, value.token, true);
            if (!m_bBadWord)
                pass.samplerStates.push_back({index, static_cast<D3DSAMPLERSTATETYPE>(id), word});
            return;
        }
        case Slot::Render:
        {
            const DWORD word = StateWord(id, value.token, false);
            if (!m_bBadWord)
                pass.renderStates.push_back({static_cast<D3DRENDERSTATETYPE>(id), word});
            return;
        }
        }
    }

    // A state's value by the material effects' tables; an integer also serves a state of named
    // values. Sets m_bBadWord and reports when neither reads.
    DWORD StateWord(DWORD id, const Token& token, bool sampler)
    {
        std::string expected;
        const DWORD word = sampler ? EffectParser::SamplerStateValue(id, token.text, expected)
                                   : EffectParser::RenderStateValue(id, token.text, expected);
        m_bBadWord = false;
        if (expected.empty())
            return word;
        if (token.kind == Token::Number)
        {
            char* end = nullptr;
            // Base 0 follows the prefix, so "16" and "0x10" both give 16 while "010" gives 8. A
            // negative number wraps: "-1" becomes 0xFFFFFFFF. A fraction such as "1.5" leaves a
            // rest and is reported as unknown.
            const long long integer = std::strtoll(token.text.c_str(), &end, 0);
            if (*end == '\0')
                return static_cast<DWORD>(integer);
        }
        m_bBadWord = true;
        Fail(token.position, "unknown value '" + token.text + "'; expected " + expected);
        return 0;
    }

    void Bind(FxPass& pass, Slot slot, unsigned index, FxPosition indexAt, const Token& name)
    {
        const std::vector<FxParameter>& parameters = m_Description.parameters;
        // Searches only what has been read so far, so a parameter has to be declared above the
        // technique that binds it.
        auto found = std::find_if(parameters.begin(), parameters.end(),
                                  [&](const FxParameter& p) { return p.name == name.text; });
        if (found == parameters.end())
            return Fail(name.position, "'" + name.text + "' is not a declared parameter");
        // Bindings store the position in the list, not an address. The list may still grow and
        // move its elements while later declarations are read.
        const size_t parameter = static_cast<size_t>(found - parameters.begin());
        const char* typeName = InfoOf(found->type).name;
        if (slot == Slot::Texture)
        {
            if (found->type != FxType::Texture)
                return Fail(name.position,
                            "'" + name.text + "' is a " + typeName + ", not a texture");
            pass.textures.push_back({index, parameter});
            return;
        }
        if (found->type == FxType::Texture)
            return Fail(name.position, "'" + name.text + "' is a texture, not a float parameter");
        const bool vertex = slot == Slot::VertexConstant;
        const unsigned limit =
            vertex ? FxEffectParser::kVertexRegisters : FxEffectParser::kPixelRegisters;
        const unsigned registers = InfoOf(found->type).registers;
        // The first test also protects the subtraction, which would wrap for an index above the
        // limit. With a limit of 96, a float4x4 at 92 fits, as it needs 4 and 4 are left; at 93
        // only 3 are left and it is refused.
        if (index >= limit || registers > limit - index)
            return Fail(indexAt,
                        FormatString("the registers c%u-c%u", index, index + registers - 1) +
                            " of " + typeName + " '" + name.text + "' end past c" +
                            std::to_string(limit - 1));
        (vertex ? pass.vertexConstants : pass.pixelConstants).push_back({index, parameter});
    }

    Lexer m_Lexer;
    FxDescription& m_Description;
    std::set<std::tuple<Slot, unsigned, DWORD>> m_Assigned;
    bool m_bBadWord = false;
};
} // namespace

unsigned FxEffectParser::ComponentCount(FxType type)
{
    return InfoOf(type).components;
}

unsigned FxEffectParser::RegisterCount(FxType type)
{
    return InfoOf(type).registers;
}

const char* FxEffectParser::TypeName(FxType type)
{
    return InfoOf(type).name;
}

// Keeps or drops whole lines by the #ifdef blocks and substitutes nothing. Directives and dropped
// lines become empty lines while kept lines are copied unchanged, so a position in the result is
// also the position in the original text.
bool FxEffectParser::Preprocess(const char* text, size_t size,
                                const std::vector<std::string>& defines, std::string& result,
                                std::vector<FxError>& errors)
{
    // The caller's list may already hold errors, so success means that this call added none.
    const size_t errorsBefore = errors.size();
    result.clear();
    result.reserve(size);
    std::vector<OpenBlock> open;
    bool inComment = false;
    unsigned line = 1;
    // Running while start equals size lets the last line through when it has no newline, and
    // handles empty text as one empty line. The loop really ends at the first line without a
    // newline.
    for (size_t start = 0; start <= size; ++line)
    {
        // With nothing left, memchr is not called, which also covers a null text of size 0.
        const char* newline =
            size > start ? static_cast<const char*>(std::memchr(text + start, '\n', size - start))
                         : nullptr;
        const size_t end = newline ? static_cast<size_t>(newline - text) : size;
        const char* lineText = text + start;
        const size_t length = end - start;
        // Looking at the innermost block is enough, because parentActive already sums up those
        // around it. Its own part is kept when condition and inElse differ: a true condition
        // before #else, or a false one after it.
        const bool active = open.empty() || (open.back().parentActive &&
                                             open.back().condition != open.back().inElse);

        size_t first = 0;
        while (first < length && IsBlank(lineText[first]))
            ++first;
        // A '#' that starts a line inside a block comment is plain text. Directives in dropped
        // text are still handled, as nested blocks have to be matched with their #endif.
        const bool directive = !inComment && first < length && lineText[first] == '#';
        if (directive)
        {
            const FxPosition at = {line, static_cast<unsigned>(first + 1)};
            std::string word;
            std::vector<std::string> arguments;
            SplitDirective(lineText, length, first, word, arguments);
            if (word == "ifdef" || word == "ifndef")
            {
                bool on = false;
                if (arguments.size() != 1 || !IsIdentifier(arguments[0]))
                    errors.push_back(MakeError(at, "#" + word + " takes one name"));
                else
                    on = std::find(defines.begin(), defines.end(), arguments[0]) != defines.end();
                // Opened even when the name was faulty, so that the matching #endif does not cause
                // a second, misleading message.
                open.push_back({at, active, word == "ifdef" ? on : !on, false});
            }
            else if (word == "else" || word == "endif")
            {
                if (!arguments.empty())
                    errors.push_back(MakeError(at, "#" + word + " takes no name"));
                if (open.empty())
                    errors.push_back(MakeError(at, "#" + word + " without #ifdef or #ifndef"));
                else if (word == "endif")
                    open.pop_back();
                else if (open.back().inElse)
                    errors.push_back(MakeError(at, "a second #else in one block"));
                else
                    open.back().inElse = true;
            }
            else
                errors.push_back(
                    MakeError(at, "unknown directive '#" + word +
                                      "'; the directives are #ifdef, #ifndef, #else and #endif"));
        }
        else if (active)
            result.append(lineText, length);
        // Dropped lines are scanned as well, so that a '#' within a comment there is not taken for
        // a directive. A directive's line counts as empty and leaves the comment state as it was.
        inComment = EndsInsideComment(lineText, directive ? 0 : length, inComment);
        if (!newline)
            break;
        result += '\n';
        start = end + 1;
    }
    // What is still open here was never closed. Each block is reported at its own opening line,
    // outermost first.
    for (const OpenBlock& block : open)
        errors.push_back(MakeError(block.position, "#ifdef or #ifndef without its #endif"));
    return errors.size() == errorsBefore;
}

bool FxEffectParser::Parse(const char* text, size_t size, const std::vector<std::string>& defines,
                           FxDescription& description, std::vector<FxError>& errors)
{
    description = FxDescription();
    std::string kept;
    // Faulty directives end the work here: which lines belong to the effect is then uncertain, and
    // reading them would give errors that only follow from that.
    if (!Preprocess(text, size, defines, kept, errors))
        return false;
    // The lexer inside the reader refers to this string, so it has to stay alive and unchanged
    // until the reading is done.
    Reader reader(kept, description);
    reader.Read();
    std::vector<FxError>& found = reader.Errors();
    // A pass's own faults are found after its assignments' but lie before them.
    std::stable_sort(found.begin(), found.end(),
                     [](const FxError& a, const FxError& b)
                     {
                         return std::tie(a.position.line, a.position.column) <
                                std::tie(b.position.line, b.position.column);
                     });
    errors.insert(errors.end(), found.begin(), found.end());
    // The caller gets a complete description or an empty one, never a part of it.
    if (!found.empty())
        description = FxDescription();
    return found.empty();
}
