// The renderer's store of tunable constants: a tree of named float parameters with dotted
// paths, value links that feed one to five parameters to callbacks, and alias rules.
#pragma once

#include <boost/function.hpp>

#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

class ITextSink;
struct TuningDrawParams;

class TuningControl
{
public:
    // The tree's node classes; defined in Utils/TuningTree.h.
    class CNode;
    class CBranch;
    class CLeaf;
    class CValue;
    class CParameterInfo;
    class CLineItem;
    // The control-file line reader; defined with the reader.
    class CStructLoader;

    // Told by the tuning display of every value it changes.
    class CChangeHandler
    {
    public:
        virtual ~CChangeHandler() = default;
        virtual void OnTuningChanged(const std::string& path, float& value) = 0;
    };

    typedef boost::function<void(float)> Callback1;
    typedef boost::function<void(float, float)> Callback2;
    typedef boost::function<void(float, float, float)> Callback3;
    typedef boost::function<void(float, float, float, float)> Callback4;
    typedef boost::function<void(float, float, float, float, float)> Callback5;

    TuningControl();
    virtual ~TuningControl();
    TuningControl(const TuningControl&) = delete;
    TuningControl& operator=(const TuningControl&) = delete;

    CBranch& GetRoot() { return *m_pRoot; }

    // Parameters. Accessing one (GetValueRef, GetValue, links) clears its unused mark.
    CLeaf& FindOrCreateLeaf(const std::string& path);
    float& GetValueRef(const std::string& path);
    bool Exists(const std::string& path) const;
    float* GetValue(const std::string& path, float defaultValue);

    // Links: stored, then called once at once with the parameters' first values.
    void AddParameterLink(const std::string& p1, const Callback1& callback);
    void AddParameterLink(const std::string& p1, const std::string& p2, const Callback2& callback);
    void AddParameterLink(const std::string& p1, const std::string& p2, const std::string& p3,
                          const Callback3& callback);
    void AddParameterLink(const std::string& p1, const std::string& p2, const std::string& p3,
                          const std::string& p4, const Callback4& callback);
    void AddParameterLink(const std::string& p1, const std::string& p2, const std::string& p3,
                          const std::string& p4, const std::string& p5, const Callback5& callback);
    void CallLinks(const std::string& path);
    void CallAllLinks();

    // Aliases: a path that fully matches a rule's pattern follows the rule's sed-style target.
    void AddParameterAlias(const std::string& pattern, const std::string& format);
    std::string ResolveAlias(const std::string& path) const;
    void RemoveParameterLinks(const std::string& pattern);

    void SetChangeHandler(CChangeHandler* handler) { m_pChangeHandler = handler; }
    CChangeHandler* GetChangeHandler() const { return m_pChangeHandler; }

    // The control-file text: the CONTROLFILE resource 108 of the program, or any text of
    // that format. Both expand the root and place the cursor afterwards.
    bool LoadControlFile();
    bool LoadControlText(const std::string& text);
    bool ParseLine(const std::string& line);

    // The on-screen display: the header line and the cursor.
    void Draw(ITextSink& sink, const TuningDrawParams& params);
    void SelectNode(const std::vector<std::string>& parts, int valueIndex);
    int GetCursorLine() const { return m_nCursorLine; }
    const std::string& GetCursorPath() const { return m_strCursorPath; }
    CNode* GetCursorNode() const { return m_pCursorNode; }
    int GetCursorValueIndex() const { return m_nCursorValueIndex; }

private:
    template <class F, size_t K> struct CLink
    {
        F callback;
        std::vector<std::string> paths;
    };
    struct CAliasRule
    {
        std::regex expression;
        std::string format;
    };
    struct CLoaderDeleter
    {
        void operator()(CStructLoader* loader) const;
    };

    static CStructLoader* CreateStructLoader(CBranch& root);
    void InvokeEntry(const std::string& path, const Callback1& callback);
    template <class F, size_t K> void InvokeEntry(const std::string& path, const CLink<F, K>& link);
    template <class Map> void InvokeAll(Map& links);
    template <class Map> void InvokeUnder(Map& links, const std::string& path);
    template <class F, size_t K>
    void StoreLink(std::multimap<std::string, CLink<F, K>>& links,
                   const std::vector<std::string>& paths, const F& callback);
    template <class Map> static void EraseMatching(Map& links, const std::regex& expression);
    void MoveSingleLinks(const std::string& source, const std::string& target);

    std::unique_ptr<CStructLoader, CLoaderDeleter> m_pLoader;
    std::unique_ptr<CBranch> m_pRoot;
    CChangeHandler* m_pChangeHandler = nullptr;

    CNode* m_pCursorNode = nullptr;
    int m_nCursorValueIndex = 0;
    std::string m_strCursorPath;
    int m_nCursorLine = 0;

    std::multimap<std::string, Callback1> m_Links1;
    std::multimap<std::string, CLink<Callback2, 2>> m_Links2;
    std::multimap<std::string, CLink<Callback3, 3>> m_Links3;
    std::multimap<std::string, CLink<Callback4, 4>> m_Links4;
    std::multimap<std::string, CLink<Callback5, 5>> m_Links5;

    std::vector<CAliasRule> m_AliasRules;
};
