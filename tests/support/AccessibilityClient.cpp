#include "support/AccessibilityClient.hpp"

#include "support/QtWait.hpp"

#include <atspi/atspi.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>

namespace vesk::testing {

namespace {

// Owns a GLib string or object handed out by libatspi.
struct AccessibleGFree {
    void operator()(gchar* text) const { g_free(text); }
};
using AccessibleGText = std::unique_ptr<gchar, AccessibleGFree>;

struct AccessibleGUnref {
    void operator()(gpointer object) const {
        if (object != nullptr) g_object_unref(object);
    }
};
template <typename T>
using AccessibleGObject = std::unique_ptr<T, AccessibleGUnref>;

// The error of a failed call is dropped: the caller answers with nothing.
std::string accessibleTakeText(gchar* text, GError* error) {
    if (error != nullptr) g_error_free(error);
    const AccessibleGText owned(text);
    return owned ? std::string(owned.get()) : std::string();
}

bool accessibleSameLetters(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// What a screen reader follows.
constexpr const char* accessibleEventKinds[] = {"object:", "window:", "focus:"};

AtspiStateType accessibleStateType(AccessibleState state) {
    switch (state) {
        case AccessibleState::active:
            return ATSPI_STATE_ACTIVE;
        case AccessibleState::checked:
            return ATSPI_STATE_CHECKED;
        case AccessibleState::enabled:
            return ATSPI_STATE_ENABLED;
        case AccessibleState::expandable:
            return ATSPI_STATE_EXPANDABLE;
        case AccessibleState::expanded:
            return ATSPI_STATE_EXPANDED;
        case AccessibleState::focusable:
            return ATSPI_STATE_FOCUSABLE;
        case AccessibleState::focused:
            return ATSPI_STATE_FOCUSED;
        case AccessibleState::selected:
            return ATSPI_STATE_SELECTED;
        case AccessibleState::showing:
            return ATSPI_STATE_SHOWING;
        case AccessibleState::visible:
            return ATSPI_STATE_VISIBLE;
    }
    return ATSPI_STATE_INVALID;
}

}  // namespace

AccessibleElement::AccessibleElement(const AccessibleElement& other) : object_(other.object_) {
    if (object_ != nullptr) g_object_ref(object_);
}

AccessibleElement& AccessibleElement::operator=(const AccessibleElement& other) {
    if (this != &other) *this = AccessibleElement(other);
    return *this;
}

AccessibleElement::AccessibleElement(AccessibleElement&& other) noexcept
    : object_(std::exchange(other.object_, nullptr)) {}

AccessibleElement& AccessibleElement::operator=(AccessibleElement&& other) noexcept {
    std::swap(object_, other.object_);
    return *this;
}

AccessibleElement::~AccessibleElement() {
    if (object_ != nullptr) g_object_unref(object_);
}

std::string AccessibleElement::name() const {
    if (object_ == nullptr) return {};
    GError* error = nullptr;
    gchar* text = atspi_accessible_get_name(object_, &error);
    return accessibleTakeText(text, error);
}

std::string AccessibleElement::description() const {
    if (object_ == nullptr) return {};
    GError* error = nullptr;
    gchar* text = atspi_accessible_get_description(object_, &error);
    return accessibleTakeText(text, error);
}

std::string AccessibleElement::roleName() const {
    if (object_ == nullptr) return {};
    GError* error = nullptr;
    gchar* text = atspi_accessible_get_role_name(object_, &error);
    return accessibleTakeText(text, error);
}

std::string AccessibleElement::accessibleId() const {
    if (object_ == nullptr) return {};
    GError* error = nullptr;
    gchar* text = atspi_accessible_get_accessible_id(object_, &error);
    return accessibleTakeText(text, error);
}

bool AccessibleElement::hasState(AccessibleState state) const {
    if (object_ == nullptr) return false;
    const AccessibleGObject<AtspiStateSet> states(atspi_accessible_get_state_set(object_));
    return states && atspi_state_set_contains(states.get(), accessibleStateType(state));
}

std::optional<double> AccessibleElement::value() const {
    if (object_ == nullptr) return std::nullopt;
    const AccessibleGObject<AtspiValue> value(atspi_accessible_get_value_iface(object_));
    if (!value) return std::nullopt;
    GError* error = nullptr;
    const double current = atspi_value_get_current_value(value.get(), &error);
    if (error != nullptr) {
        g_error_free(error);
        return std::nullopt;
    }
    return current;
}

std::optional<std::string> AccessibleElement::text() const {
    if (object_ == nullptr) return std::nullopt;
    const AccessibleGObject<AtspiText> text(atspi_accessible_get_text_iface(object_));
    if (!text) return std::nullopt;
    GError* error = nullptr;
    gchar* content = atspi_text_get_text(text.get(), 0, -1, &error);
    if (error != nullptr) {
        g_free(content);
        g_error_free(error);
        return std::nullopt;
    }
    return accessibleTakeText(content, nullptr);
}

std::optional<AccessibleExtents> AccessibleElement::extents() const {
    if (object_ == nullptr) return std::nullopt;
    const AccessibleGObject<AtspiComponent> component(atspi_accessible_get_component_iface(object_));
    if (!component) return std::nullopt;
    GError* error = nullptr;
    AtspiRect* rect = atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, &error);
    if (error != nullptr) g_error_free(error);
    if (rect == nullptr) return std::nullopt;
    const AccessibleExtents extents{rect->x, rect->y, rect->width, rect->height};
    g_boxed_free(ATSPI_TYPE_RECT, rect);
    return extents;
}

std::vector<std::string> AccessibleElement::actionNames() const {
    std::vector<std::string> names;
    if (object_ == nullptr) return names;
    const AccessibleGObject<AtspiAction> action(atspi_accessible_get_action_iface(object_));
    if (!action) return names;
    GError* error = nullptr;
    const gint count = atspi_action_get_n_actions(action.get(), &error);
    if (error != nullptr) {
        g_error_free(error);
        return names;
    }
    for (gint index = 0; index < count; ++index) {
        GError* nameError = nullptr;
        gchar* name = atspi_action_get_action_name(action.get(), index, &nameError);
        names.push_back(accessibleTakeText(name, nameError));
    }
    return names;
}

bool AccessibleElement::doAction(std::string_view actionName) const {
    const std::vector<std::string> names = actionNames();
    const auto found = std::find_if(names.begin(), names.end(),
                                    [&](const std::string& name) { return accessibleSameLetters(name, actionName); });
    if (found == names.end()) return false;
    const AccessibleGObject<AtspiAction> action(atspi_accessible_get_action_iface(object_));
    if (!action) return false;
    GError* error = nullptr;
    const gboolean done = atspi_action_do_action(action.get(), static_cast<gint>(found - names.begin()), &error);
    if (error != nullptr) {
        g_error_free(error);
        return false;
    }
    return done != FALSE;
}

std::vector<AccessibleElement> AccessibleElement::children() const {
    std::vector<AccessibleElement> children;
    if (object_ == nullptr) return children;
    GError* error = nullptr;
    const gint count = atspi_accessible_get_child_count(object_, &error);
    if (error != nullptr) {
        g_error_free(error);
        return children;
    }
    for (gint index = 0; index < count; ++index) {
        GError* childError = nullptr;
        AtspiAccessible* child = atspi_accessible_get_child_at_index(object_, index, &childError);
        if (childError != nullptr) g_error_free(childError);
        if (child != nullptr) children.emplace_back(child);
    }
    return children;
}

AccessibleElement AccessibleElement::parent() const {
    if (object_ == nullptr) return {};
    GError* error = nullptr;
    AtspiAccessible* parent = atspi_accessible_get_parent(object_, &error);
    if (error != nullptr) g_error_free(error);
    return AccessibleElement(parent);
}

bool AccessibleElement::findInto(const std::function<bool(const AccessibleElement&)>& matches, bool firstOnly,
                                 std::vector<AccessibleElement>& found, int depth) const {
    // Deep enough for any window; a tree that loops through a broken parent link ends here.
    constexpr int maximumDepth = 64;
    if (object_ == nullptr || depth > maximumDepth) return false;
    if (matches(*this)) {
        found.push_back(*this);
        if (firstOnly) return true;
    }
    for (const AccessibleElement& child : children()) {
        if (child.findInto(matches, firstOnly, found, depth + 1)) return true;
    }
    return false;
}

std::vector<AccessibleElement> AccessibleElement::findAll(
    const std::function<bool(const AccessibleElement&)>& matches) const {
    std::vector<AccessibleElement> found;
    findInto(matches, false, found, 0);
    return found;
}

AccessibleElement AccessibleElement::find(const std::function<bool(const AccessibleElement&)>& matches) const {
    std::vector<AccessibleElement> found;
    findInto(matches, true, found, 0);
    return found.empty() ? AccessibleElement() : found.front();
}

std::string AccessibleElement::dump(int maximumDepth) const {
    std::string out;
    dumpInto(out, 0, maximumDepth);
    return out;
}

void AccessibleElement::dumpInto(std::string& out, int depth, int maximumDepth) const {
    if (object_ == nullptr || depth > maximumDepth) return;
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += roleName() + ": \"" + name() + "\"";
    const std::string id = accessibleId();
    if (!id.empty()) out += " #" + id;
    out += '\n';
    for (const AccessibleElement& child : children()) child.dumpInto(out, depth + 1, maximumDepth);
}

int AccessibleElement::walk(const std::function<void(const AccessibleElement&)>& visit) const {
    return walkFrom(visit, 0);
}

int AccessibleElement::walkFrom(const std::function<void(const AccessibleElement&)>& visit, int depth) const {
    constexpr int maximumDepth = 64;
    if (object_ == nullptr || depth > maximumDepth) return 0;
    (void)name();
    (void)roleName();
    (void)accessibleId();
    (void)hasState(AccessibleState::focused);
    if (visit) visit(*this);
    int read = 1;
    for (const AccessibleElement& child : children()) read += child.walkFrom(visit, depth + 1);
    return read;
}

bool AccessibleQuery::operator()(const AccessibleElement& element) const {
    if (role && element.roleName() != *role) return false;
    if (accessibleId && element.accessibleId() != *accessibleId) return false;
    if (name || namePrefix) {
        const std::string actual = element.name();
        if (name && actual != *name) return false;
        if (namePrefix && actual.rfind(*namePrefix, 0) != 0) return false;
    }
    return true;
}

AccessibilityClient::AccessibilityClient() {
    atspi_init();
    // Read every property afresh: the cache follows the application through
    // events, which arrive only while a GLib loop runs, so it can lag a poll.
    const AccessibleGObject<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (desktop) atspi_accessible_set_cache_mask(desktop.get(), ATSPI_CACHE_NONE);
}

AccessibilityClient::~AccessibilityClient() {
    if (listener_ != nullptr) {
        for (const char* kind : accessibleEventKinds) atspi_event_listener_deregister(listener_, kind, nullptr);
        g_object_unref(listener_);
    }
    atspi_exit();
}

void AccessibilityClient::listenToEvents() {
    if (listener_ != nullptr) return;
    listener_ = atspi_event_listener_new(
        [](AtspiEvent* event, void* data) {
            auto* client = static_cast<AccessibilityClient*>(data);
            const std::string_view type = event->type != nullptr ? event->type : "";
            if (type == "object:state-changed:focused" && event->detail1 == 1 && event->source != nullptr) {
                client->lastFocused_ = AccessibleElement(static_cast<AtspiAccessible*>(g_object_ref(event->source)));
                ++client->focusChanges_;
            }
            // The listener owns the event it is handed.
            g_boxed_free(ATSPI_TYPE_EVENT, event);
        },
        this, nullptr);
    for (const char* kind : accessibleEventKinds) {
        GError* error = nullptr;
        atspi_event_listener_register(listener_, kind, &error);
        if (error != nullptr) g_error_free(error);
    }
}

AccessibleElement AccessibilityClient::application(std::string_view name) const {
    const AccessibleElement desktop(atspi_get_desktop(0));
    for (AccessibleElement& child : desktop.children()) {
        if (child.name() == name) {
            // The desktop's setting reaches applications registered since; set it on this one too.
            atspi_accessible_set_cache_mask(child.object_, ATSPI_CACHE_NONE);
            return std::move(child);
        }
    }
    return {};
}

AccessibleElement AccessibilityClient::waitFor(const std::function<AccessibleElement()>& lookup,
                                               std::chrono::milliseconds timeout) {
    AccessibleElement found;
    waitUntil(
        [&] {
            found = lookup();
            return static_cast<bool>(found);
        },
        timeout);
    return found;
}

}  // namespace vesk::testing
