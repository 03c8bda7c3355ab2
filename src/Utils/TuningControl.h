// The renderer's store of tunable constants: a tree of named float parameters with dotted
// paths, value links that feed one to five parameters to callbacks, alias rules, and the owner
// tags that let links go with the objects their callbacks capture.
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

    // Links: stored, then called once at once with the parameters' first values. A link may
    // carry an owner tag (any address; null is no owner), which RemoveOwnerLinks finds.
    void AddParameterLink(const std::string& p1, const Callback1& callback,
                          const void* owner = nullptr);
    void AddParameterLink(const std::string& p1, const std::string& p2, const Callback2& callback,
                          const void* owner = nullptr);
    void AddParameterLink(const std::string& p1, const std::string& p2, const std::string& p3,
                          const Callback3& callback, const void* owner = nullptr);
    void AddParameterLink(const std::string& p1, const std::string& p2, const std::string& p3,
                          const std::string& p4, const Callback4& callback,
                          const void* owner = nullptr);
    void AddParameterLink(const std::string& p1, const std::string& p2, const std::string& p3,
                          const std::string& p4, const std::string& p5, const Callback5& callback,
                          const void* owner = nullptr);
    // Whether a link listens to the path.
    bool HasLinks(const std::string& path) const;
    void CallLinks(const std::string& path);
    void CallAllLinks();

    // Aliases: a path that fully matches a rule's pattern follows the rule's sed-style target.
    // A rule added again is kept once, but moves the links added since.
    void AddParameterAlias(const std::string& pattern, const std::string& format);
    std::string ResolveAlias(const std::string& path) const;
    void RemoveParameterLinks(const std::string& pattern);
    // Every link of the owner, under whatever path an alias moved it to; null removes nothing.
    // Safe from inside a callback: a removed link is not called again.
    void RemoveOwnerLinks(const void* owner);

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
    friend class TuningLinkOwner;

    template <class F, size_t K> struct CLink
    {
        F callback;
        std::vector<std::string> paths;
        const void* owner = nullptr;
        // Removed while links were being called; erased once the calls are over.
        bool removed = false;
    };
    typedef CLink<Callback1, 1> CLink1;
    struct CAliasRule
    {
        std::string pattern;
        std::regex expression;
        std::string format;
    };
    struct CLoaderDeleter
    {
        void operator()(CStructLoader* loader) const;
    };
    // Counts the calls of links under way, and erases removed links when the last one ends.
    class CCallScope
    {
    public:
        explicit CCallScope(TuningControl& tuning);
        ~CCallScope();
        CCallScope(const CCallScope&) = delete;
        CCallScope& operator=(const CCallScope&) = delete;

    private:
        TuningControl& m_Tuning;
    };

    static CStructLoader* CreateStructLoader(CBranch& root);
    template <class F, size_t K> void InvokeEntry(const CLink<F, K>& link);
    template <class Map> void InvokeAll(Map& links);
    template <class Map> void InvokeUnder(Map& links, const std::string& path);
    template <class Map> static bool Listens(const Map& links, const std::string& path);
    template <class F, size_t K>
    void StoreLink(std::multimap<std::string, CLink<F, K>>& links,
                   const std::vector<std::string>& paths, const F& callback, const void* owner);
    template <class Predicate> void RemoveLinksWhere(const Predicate& predicate);
    template <class Map, class Predicate> void RemoveWhere(Map& links, const Predicate& predicate);
    void EraseRemovedLinks();
    void MoveSingleLinks(const std::string& source, const std::string& target);

    std::unique_ptr<CStructLoader, CLoaderDeleter> m_pLoader;
    std::unique_ptr<CBranch> m_pRoot;
    CChangeHandler* m_pChangeHandler = nullptr;

    CNode* m_pCursorNode = nullptr;
    int m_nCursorValueIndex = 0;
    std::string m_strCursorPath;
    int m_nCursorLine = 0;

    std::multimap<std::string, CLink1> m_Links1;
    std::multimap<std::string, CLink<Callback2, 2>> m_Links2;
    std::multimap<std::string, CLink<Callback3, 3>> m_Links3;
    std::multimap<std::string, CLink<Callback4, 4>> m_Links4;
    std::multimap<std::string, CLink<Callback5, 5>> m_Links5;

    std::vector<CAliasRule> m_AliasRules;

    int m_nCallDepth = 0;
    bool m_bLinksRemoved = false;
    // Lets link owners see whether the tree still lives; it owns nothing.
    std::shared_ptr<TuningControl> m_pLifetime;
};

// The owner tag of an object whose links capture it and whose life is not tied to the tree's:
// its links go with it, and a tree that went first is left alone. A copy owns no links.
class TuningLinkOwner
{
public:
    TuningLinkOwner() = default;
    TuningLinkOwner(const TuningLinkOwner&) {}
    TuningLinkOwner& operator=(const TuningLinkOwner&) { return *this; }
    ~TuningLinkOwner() { RemoveLinks(); }

    // The tag for links added to the tree, which is remembered.
    const void* Tag(TuningControl& tuning);
    // From every remembered tree that still lives.
    void RemoveLinks();

private:
    std::vector<std::weak_ptr<TuningControl>> m_Trees;
};
