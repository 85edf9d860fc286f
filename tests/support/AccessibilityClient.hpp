#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// libatspi's object type, kept out of the test's headers with GLib and D-Bus.
struct _AtspiAccessible;
struct _AtspiEventListener;

namespace vesk::testing {

struct AccessibleExtents {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

enum class AccessibleState {
    active,
    checked,
    enabled,
    expandable,
    expanded,
    focusable,
    focused,
    selected,
    showing,
    visible
};

// One object of another process's accessibility tree, read over the
// accessibility bus (see with-accessibility-bus.sh) with libatspi. Every read
// asks the application afresh: nothing is cached, so a poll sees the tree as it
// is now. A read that fails (the object is gone) gives the empty answer.
class AccessibleElement {
public:
    AccessibleElement() = default;
    // Takes over the reference libatspi handed out.
    explicit AccessibleElement(_AtspiAccessible* adopted) : object_(adopted) {}
    AccessibleElement(const AccessibleElement& other);
    AccessibleElement& operator=(const AccessibleElement& other);
    AccessibleElement(AccessibleElement&& other) noexcept;
    AccessibleElement& operator=(AccessibleElement&& other) noexcept;
    ~AccessibleElement();

    explicit operator bool() const { return object_ != nullptr; }

    std::string name() const;
    std::string description() const;
    // The role as the toolkit names it: "push button", "check box", "table row", …
    std::string roleName() const;
    // Empty where the toolkit publishes none.
    std::string accessibleId() const;
    bool hasState(AccessibleState state) const;
    // Through the value interface, where the object has one.
    std::optional<double> value() const;
    // Through the text interface, where the object has one.
    std::optional<std::string> text() const;
    // On the screen, in pixels of the display.
    std::optional<AccessibleExtents> extents() const;

    std::vector<std::string> actionNames() const;
    // Does the named action (case-insensitive); false when there is none or it failed.
    bool doAction(std::string_view actionName) const;

    std::vector<AccessibleElement> children() const;
    AccessibleElement parent() const;
    // This element and those below it, depth first, for which `matches` holds.
    std::vector<AccessibleElement> findAll(const std::function<bool(const AccessibleElement&)>& matches) const;
    AccessibleElement find(const std::function<bool(const AccessibleElement&)>& matches) const;
    // The subtree as indented "role: name" lines, for a failing test's message.
    std::string dump(int maximumDepth = 12) const;
    // Reads what a screen reader reads first of each element of the subtree (name, role, states, children), as
    // it does when it reviews a window; answers how many elements it read. Elements that go away during the walk
    // are read as empty. `visit`, when given, sees each element after it was read.
    int walk(const std::function<void(const AccessibleElement&)>& visit = {}) const;

private:
    friend class AccessibilityClient;

    bool findInto(const std::function<bool(const AccessibleElement&)>& matches, bool firstOnly,
                  std::vector<AccessibleElement>& found, int depth) const;
    void dumpInto(std::string& out, int depth, int maximumDepth) const;
    int walkFrom(const std::function<void(const AccessibleElement&)>& visit, int depth) const;

    _AtspiAccessible* object_ = nullptr;
};

// A description of what a test looks for; unset fields match anything.
struct AccessibleQuery {
    std::optional<std::string> role = std::nullopt;
    std::optional<std::string> name = std::nullopt;
    std::optional<std::string> accessibleId = std::nullopt;
    // The name starts with this.
    std::optional<std::string> namePrefix = std::nullopt;

    bool operator()(const AccessibleElement& element) const;
};

// The test's connection to the accessibility bus named by AT_SPI_BUS_ADDRESS
// (or the session bus's launcher). One per test process.
class AccessibilityClient {
public:
    AccessibilityClient();
    ~AccessibilityClient();
    AccessibilityClient(const AccessibilityClient&) = delete;
    AccessibilityClient& operator=(const AccessibilityClient&) = delete;

    // The registered application of that name, or an empty element.
    AccessibleElement application(std::string_view name) const;
    // Subscribes to the events a screen reader follows (objects, windows, focus), so that applications send
    // them: a toolkit sends nothing nobody listens to. Only focus changes are kept (below); events arrive while
    // the test's event loop runs (waitUntil).
    void listenToEvents();
    // The element that last said it took the focus, and how many times one did, since listenToEvents.
    const AccessibleElement& lastFocused() const { return lastFocused_; }
    int focusChanges() const { return focusChanges_; }

    // Polls the lookup, running the test's event loop in between, until it
    // finds something or the timeout passes.
    static AccessibleElement waitFor(const std::function<AccessibleElement()>& lookup,
                                     std::chrono::milliseconds timeout);

private:
    _AtspiEventListener* listener_ = nullptr;
    AccessibleElement lastFocused_;
    int focusChanges_ = 0;
};

}  // namespace vesk::testing
