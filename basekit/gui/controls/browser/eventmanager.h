#pragma once
// The events a browser reports to its control, each a list of owned
// listeners called in the order they were added. The browser fires them on
// the main thread. Texts are UTF-8.
#include <memory>
#include <string>
#include <vector>

#include "basekit/gui/controls/browser/listener.h"
#include "basekit/export.h"

class Bitmap;

namespace browser {

struct BASEKIT_API Nothing {};

struct BASEKIT_API RequestEventParams {
    std::string url;       // the requested URL, or the new URL of a redirect
    std::string frameUrl;  // the navigating frame's URL, or the old URL of a redirect
    std::vector<std::string> postedData;  // one text per element of the body
};

struct BASEKIT_API LoadEventParams {
    std::string frameUrl;
    std::string unused;
    int httpStatus = 0;
};

// One event: the listeners with their results; the result of a firing is
// that of the last listener (a default value when there is none).
template <typename R, typename A>
class BASEKIT_API Event {
public:
    void Add(ListenerBase<R, A>* listener) { listeners_.emplace_back(listener); }
    size_t Count() const { return listeners_.size(); }
    R Fire(A argument) {
        R result{};
        for (auto& listener : listeners_) result = (*listener)(argument);
        return result;
    }

private:
    std::vector<std::unique_ptr<ListenerBase<R, A>>> listeners_;
};

// Events without a result.
template <typename A>
class BASEKIT_API Event<void, A> {
public:
    void Add(ListenerBase<void, A>* listener) { listeners_.emplace_back(listener); }
    size_t Count() const { return listeners_.size(); }
    void Fire(A argument) {
        for (auto& listener : listeners_) (*listener)(argument);
    }

private:
    std::vector<std::unique_ptr<ListenerBase<void, A>>> listeners_;
};

struct BASEKIT_API EventManager {
    Event<void, Nothing> browserCreated;
    Event<void, Nothing> unused2;
    Event<void, Nothing> unused3;
    Event<void, LoadEventParams&> loadEnd;
    Event<void, LoadEventParams&> loadError;
    Event<bool, RequestEventParams&> beforeBrowse;  // true cancels the navigation
    Event<void, RequestEventParams&> resourceRedirect;
    Event<void, Bitmap*> painted;
    Event<void, const std::string&> cursorChanged;  // a mouse cursor's name
};

} // namespace browser
