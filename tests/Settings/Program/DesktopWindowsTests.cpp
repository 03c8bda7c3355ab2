// The search for the shell's desktop windows and a running renderer, over window trees the test
// builds from classes of its own with the shell's and the renderer's class names, and the reload
// message that follows the search.
#include "settings/Program/DesktopWindows.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include <windows.h>

namespace
{
// One window of a tree: its class, the label a case names it by (may be empty) and its children,
// in z-order from the top.
struct WindowShape
{
    // Must be one of the classes the WindowTree constructor registers, or the window cannot be
    // created.
    const char* className;
    const char* label;
    std::vector<WindowShape> children;
};

// A class that is neither the shell's nor the renderer's, for windows the search should not
// report.
const char kOtherClass[] = "CopperGlenTestWindow";

void RegisterTestClass(const char* name)
{
    // Zeroing leaves every field not set below at none. The default window procedure is enough,
    // since the tests only look at handles and at messages waiting in the queue.
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = name;
    // A second registration of the same class fails harmlessly.
    RegisterClassA(&wc);
}

// The windows of one case, made hidden and destroyed at the end; top-level windows go to the
// bottom of the z-order in the listed order, so the search meets them in that order.
class WindowTree
{
public:
    // Registers each class the cases use, because CreateWindowExA needs the class to exist. This
    // runs again for every tree.
    WindowTree()
    {
        for (const char* name : {"Progman", "SHELLDLL_DefView", "SysListView32", "Direct3D Window",
                                 "WorkerW", kOtherClass})
            RegisterTestClass(name);
    }
    // Destroying a top-level window also destroys its children, so only the top-level handles are
    // kept for this.
    ~WindowTree()
    {
        for (HWND window : m_TopLevel)
            DestroyWindow(window);
    }
    // A copy would hold the same handles and destroy them a second time.
    WindowTree(const WindowTree&) = delete;
    WindowTree& operator=(const WindowTree&) = delete;

    // Creates the trees in the listed order. Each finished window goes below all the others, so
    // for R1, R2 the first stays above the second and a walk from the top meets R1 first.
    void Build(const std::vector<WindowShape>& topLevel)
    {
        for (const WindowShape& shape : topLevel)
        {
            HWND window = Create(shape, nullptr);
            m_TopLevel.push_back(window);
            SetWindowPos(window, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
    }

    // Turns a case's label into the handle the search should return. The empty label gives null,
    // which is how a case says that no window is expected; a label not in the tree gives null too.
    HWND Labelled(const std::string& label) const
    {
        if (label.empty())
            return nullptr;
        auto found = m_Labels.find(label);
        return found == m_Labels.end() ? nullptr : found->second;
    }

private:
    // Makes a window and then, by recursion, its children, since a child needs its parent's handle
    // at creation. Without a parent the window is a popup and counts as top-level.
    HWND Create(const WindowShape& shape, HWND parent)
    {
        HWND window = CreateWindowExA(0, shape.className, "", parent ? WS_CHILD : WS_POPUP, 0, 0,
                                      10, 10, parent, nullptr, GetModuleHandleA(nullptr), nullptr);
        // The non-fatal check is needed here: the fatal ASSERT form returns without a value and
        // does not compile in a function that returns a handle.
        EXPECT_NE(nullptr, window) << shape.className;
        // Unlabelled windows are not recorded. If a label occurs twice in one tree, the later
        // window replaces the earlier one.
        if (shape.label[0])
            m_Labels[shape.label] = window;
        for (const WindowShape& child : shape.children)
        {
            HWND made = Create(child, window);
            // Moving each child below its siblings gives them the listed order as well, which the
            // cases with two child renderers depend on.
            SetWindowPos(made, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
        return window;
    }

    std::vector<HWND> m_TopLevel;
    std::map<std::string, HWND> m_Labels;
};

// The label is fixed, so a case can expect the program manager simply as "P"; the helpers for the
// view and the list view do the same with "D" and "L".
WindowShape Progman(std::vector<WindowShape> children = {})
{
    return {"Progman", "P", std::move(children)};
}
WindowShape DesktopView(std::vector<WindowShape> children)
{
    return {"SHELLDLL_DefView", "D", std::move(children)};
}
WindowShape ListView()
{
    return {"SysListView32", "L", {}};
}
// Takes its label from the case, because several cases hold two renderers and must tell which one
// was found.
WindowShape Renderer(const char* label)
{
    return {"Direct3D Window", label, {}};
}
WindowShape Worker(std::vector<WindowShape> children)
{
    return {"WorkerW", "", std::move(children)};
}
WindowShape Other(std::vector<WindowShape> children)
{
    return {kOtherClass, "", std::move(children)};
}

// Takes one reload message for the window out of the queue and tells whether there was one.
// Registering the same text always yields the same number within a session, so it matches the
// poster's. Using it as both ends of the filter leaves other messages alone.
bool PeekReload(HWND window, MSG& message)
{
    const UINT reload = RegisterWindowMessageA("VantorelleReloadRegInfoMessage");
    return PeekMessageA(&message, window, reload, reload, PM_REMOVE) != FALSE;
}
} // namespace

TEST(FindDesktopWindowsTest, FindsTheShellWindowsAndTheRendererWhereTheyLive)
{
    struct Case
    {
        const char* name;
        std::vector<WindowShape> topLevel;
        // Labels of the expected windows; empty for none.
        const char* programManager;
        const char* desktopView;
        const char* listView;
        const char* renderer;
    };
    // The order of the windows decides between two renderers. Before the list view is found, a
    // later renderer replaces an earlier one: R1, R2, Progman gives R2. Once the list view is
    // known, the next renderer completes the set and ends the search: Progman, R1, R2 gives R1.
    const Case cases[] = {
        {"nothing", {}, "", "", "", ""},
        {"a screensaver renderer", {Renderer("R")}, "", "", "", "R"},
        {"a wallpaper renderer in a desktop window",
         {Progman({DesktopView({ListView()})}), Worker({Renderer("R")})},
         "P",
         "D",
         "L",
         "R"},
        {"a wallpaper renderer inside the program manager",
         {Progman({Renderer("R"), DesktopView({ListView()})})},
         "P",
         "D",
         "L",
         "R"},
        {"a list view under another parent is passed over",
         {Progman({Other({{"SysListView32", "L", {}}})}), {"SysListView32", "T", {}}},
         "P",
         "",
         "",
         ""},
        {"the search ends once all three are known",
         {Progman({DesktopView({ListView()})}), Worker({Renderer("R1")}), Renderer("R2")},
         "P",
         "D",
         "L",
         "R1"},
        {"top-level renderers before the desktop: the last one wins",
         {Renderer("R1"), Renderer("R2"), Progman({DesktopView({ListView()})})},
         "P",
         "D",
         "L",
         "R2"},
        {"the desktop found after a top-level renderer ends the search",
         {Renderer("R1"), Progman({DesktopView({ListView()})}), Worker({Renderer("R2")})},
         "P",
         "D",
         "L",
         "R1"},
        {"a top-level renderer after the list view ends the search",
         {Progman({DesktopView({ListView()})}), Renderer("R1"), Worker({Renderer("R2")})},
         "P",
         "D",
         "L",
         "R1"},
        {"a child renderer after the list view ends the children's search",
         {Progman({DesktopView({ListView()}), Renderer("R1"), Renderer("R2")})},
         "P",
         "D",
         "L",
         "R1"},
        {"child renderers before the list view: the last one wins",
         {Progman({Renderer("R1"), Renderer("R2"), DesktopView({ListView()})})},
         "P",
         "D",
         "L",
         "R2"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Made inside the loop so that its windows are gone before the next case; left-over ones
        // would be found by the next search.
        WindowTree tree;
        tree.Build(c.topLevel);

        const DesktopWindows found = FindDesktopWindows();
        EXPECT_EQ(tree.Labelled(c.programManager), found.programManager);
        EXPECT_EQ(tree.Labelled(c.desktopView), found.desktopView);
        EXPECT_EQ(tree.Labelled(c.listView), found.listView);
        EXPECT_EQ(tree.Labelled(c.renderer), found.renderer);
    }
}

TEST(PostReloadSettingsMessageTest, ARunningRendererAloneGetsTheMessage)
{
    WindowTree tree;
    tree.Build({Renderer("R"), {kOtherClass, "O", {}}});

    PostReloadSettingsMessage();
    MSG message = {};
    // Fatal on failure, because the fields checked next mean something only if a message was
    // taken.
    ASSERT_TRUE(PeekReload(tree.Labelled("R"), message));
    EXPECT_EQ(0u, message.wParam);
    EXPECT_EQ(0, message.lParam);
    // This window is top-level too, so it would hold the message if the post had gone to everyone.
    EXPECT_FALSE(PeekReload(tree.Labelled("O"), message));
}

TEST(PostReloadSettingsMessageTest, WithoutARendererEveryTopLevelWindowGetsIt)
{
    WindowTree tree;
    // With no renderer in the tree the search finds none, and the message goes to the top-level
    // windows instead.
    tree.Build({{kOtherClass, "O", {}}});

    PostReloadSettingsMessage();
    MSG message = {};
    ASSERT_TRUE(PeekReload(tree.Labelled("O"), message));
    EXPECT_EQ(0u, message.wParam);
    EXPECT_EQ(0, message.lParam);
}
