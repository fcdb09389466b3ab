// The XMPP component's plug-in: loaded as "ipwssl6.dll", it exports the six
// entry points of platform/xmpps.h over xmpps::Component. Nothing throws
// across them: a failure is an error code (or null) and the last error.
#include <new>

#include "platform/plugins/xmpps/component.h"
#include "platform/xmpps.h"

#define XMPPS_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

xmpps::Component* Of(void* component) { return static_cast<xmpps::Component*>(component); }

} // namespace

XMPPS_EXPORT void* XMPPS_Create(platform::XmppsEventFunc callback, void* context) {
    return new (std::nothrow) xmpps::Component(callback, context);
}

XMPPS_EXPORT int XMPPS_Destroy(void* component) {
    delete Of(component);
    return 0;
}

XMPPS_EXPORT int XMPPS_Set(void* component, int property, int index, const void* value, int length) {
    if (!component) return platform::xmpps::kErrorNoComponent;
    try {
        return Of(component)->Set(property, index, value, length);
    } catch (...) {
        return platform::xmpps::kErrorBadValue;
    }
}

XMPPS_EXPORT void* XMPPS_Get(void* component, int property, int index, int* length) {
    if (length) *length = 0;
    if (!component) return nullptr;
    try {
        return Of(component)->Get(property, index, length);
    } catch (...) {
        return nullptr;
    }
}

XMPPS_EXPORT int XMPPS_Do(void* component, int method, int argc, const char* const* argv, const char** answer) {
    if (answer) *answer = nullptr;
    if (!component) return platform::xmpps::kErrorNoComponent;
    try {
        return Of(component)->Do(method, argc, argv, answer);
    } catch (...) {
        return platform::xmpps::kErrorProtocol;
    }
}

XMPPS_EXPORT const char* XMPPS_GetLastError(void* component) {
    if (!component) return "";
    try {
        return Of(component)->LastError();
    } catch (...) {
        return "";
    }
}
