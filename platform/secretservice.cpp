/*
 * Stores, looks up and clears secrets in the desktop's secret service through libsecret. The
 * libraries are fetched at run time, and a missing one makes the service count as absent. The
 * three public operations go through Ask, which checks that the service is running, builds the
 * schema and attribute table, and then runs the operation's own lambda. The calls are synchronous,
 * so the caller's thread waits for the answer.
 */
#include "platform/secretservice.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <libsecret/secret.h>

#include "platform/error.h"
#include "platform/systemlib.h"

namespace platform {
namespace {

// The variants ending in "v" take the attributes as a hash table instead of variable arguments,
// which suits a list whose length is known only at run time.
#define SECRET_FUNCTIONS(X)        \
    X(secret_password_storev_sync) \
    X(secret_password_lookupv_sync) X(secret_password_clearv_sync) X(secret_password_free)
PLATFORM_SYSTEM_LIBRARY(SecretLibrary, "libsecret-1.so.0", SECRET_FUNCTIONS)

#define GLIB_FUNCTIONS(X)                                                                                       \
    X(g_error_free)                                                                                             \
    X(g_hash_table_new)                                                                                         \
    X(g_hash_table_insert) X(g_hash_table_unref) X(g_str_hash) X(g_str_equal) X(g_variant_new) X(g_variant_get) \
        X(g_variant_unref) X(g_variant_type_checked_)
PLATFORM_SYSTEM_LIBRARY(GlibLibrary, "libglib-2.0.so.0", GLIB_FUNCTIONS)

#define GIO_FUNCTIONS(X) X(g_bus_get_sync) X(g_dbus_connection_set_exit_on_close) X(g_dbus_connection_call_sync)
PLATFORM_SYSTEM_LIBRARY(GioLibrary, "libgio-2.0.so.0", GIO_FUNCTIONS)

#define GOBJECT_FUNCTIONS(X) X(g_object_unref)
PLATFORM_SYSTEM_LIBRARY(GobjectLibrary, "libgobject-2.0.so.0", GOBJECT_FUNCTIONS)

constexpr size_t kMaxAttributes = 31;

// Usable only as a set; Load hands it out when all four pointers are there.
struct Libraries {
    const SecretLibrary* secret;
    const GlibLibrary* glib;
    const GioLibrary* gio;
    const GobjectLibrary* gobject;
};

// The static is filled once, on the first call, so the outcome holds for the life of the process,
// a missing library included.
const Libraries* Load() {
    static const Libraries libraries{SecretLibrary::Get(), GlibLibrary::Get(), GioLibrary::Get(),
                                     GobjectLibrary::Get()};
    if (!libraries.secret || !libraries.glib || !libraries.gio || !libraries.gobject) return nullptr;
    return &libraries;
}

// Takes the pointer by reference and nulls it, so callers that need to know whether there was an
// error must note it first.
void Forget(const Libraries& lib, GError*& error) {
    if (error) lib.glib->g_error_free(error);
    error = nullptr;
}

// The schema and the attribute table of one request; the texts stay owned by
// the caller's vector.
class Request {
public:
    // Only pointers into schema and attributes are kept, so both must outlive the request.
    Request(const Libraries& lib, const std::string& schema, const SecretAttributes& attributes) : lib_(lib) {
        // Zeroing also ends the attribute list, which libsecret reads up to a null name. The
        // schema has 32 slots: 31 attributes fill 0 to 30 and slot 31 stays null.
        std::memset(&schema_, 0, sizeof schema_);
        schema_.name = schema.c_str();
        schema_.flags = SECRET_SCHEMA_NONE;
        // Made without destroy functions, so releasing the table leaves the borrowed texts alone.
        table_ = lib.glib->g_hash_table_new(lib.glib->g_str_hash, lib.glib->g_str_equal);
        for (size_t i = 0; i < attributes.size() && i < kMaxAttributes; ++i) {
            schema_.attributes[i].name = attributes[i].first.c_str();
            schema_.attributes[i].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
            lib.glib->g_hash_table_insert(table_, const_cast<char*>(attributes[i].first.c_str()),
                                          const_cast<char*>(attributes[i].second.c_str()));
        }
        // More than 31 attributes make the request invalid; the loop's bound only protects the
        // array, and a shortened list is not sent.
        valid_ = table_ && !schema.empty() && !attributes.empty() && attributes.size() <= kMaxAttributes;
    }
    ~Request() {
        if (table_) lib_.glib->g_hash_table_unref(table_);
    }
    // A copy would release the same table twice.
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    bool Valid() const { return valid_; }
    const SecretSchema* Schema() const { return &schema_; }
    GHashTable* Table() const { return table_; }

private:
    const Libraries& lib_;
    SecretSchema schema_;
    GHashTable* table_ = nullptr;
    bool valid_ = false;
};

// The session bus, told not to end the process when it closes; null when
// the environment names none (so that no bus is started on the fly).
GDBusConnection* SessionBus(const Libraries& lib) {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address) return nullptr;
    GError* error = nullptr;
    GDBusConnection* bus = lib.gio->g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    Forget(lib, error);
    // GLib by default ends the process when a shared bus connection closes.
    if (bus) lib.gio->g_dbus_connection_set_exit_on_close(bus, FALSE);
    return bus;
}

}  // namespace

// Asks the bus whether the service's name has an owner at this moment. A service that is installed
// but not started counts as absent, and so does a failed call or one that takes over 5000
// milliseconds.
bool SecretServicePresent() {
    const Libraries* lib = Load();
    if (!lib) return false;
    GDBusConnection* bus = SessionBus(*lib);
    if (!bus) return false;
    GError* error = nullptr;
    // The call takes over the floating argument tuple, so only the reply is released here. The
    // reply type is built with the function behind the G_VARIANT_TYPE macro, since the macro
    // itself would need GLib linked.
    GVariant* reply = lib->gio->g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        lib->glib->g_variant_new("(s)", "org.freedesktop.secrets"), lib->glib->g_variant_type_checked_("(b)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    Forget(*lib, error);
    // Has to be a gboolean, as g_variant_get writes an int-sized value for "b". It stays FALSE
    // when no reply came.
    gboolean owned = FALSE;
    if (reply) {
        lib->glib->g_variant_get(reply, "(b)", &owned);
        lib->glib->g_variant_unref(reply);
    }
    lib->gobject->g_object_unref(bus);
    return owned != FALSE;
}

namespace {

// Runs use with the libraries and the request when the service is present
// and the request valid; else false with absentError or EINVAL.
template <class Use>
bool Ask(const std::string& schema, const SecretAttributes& attributes, int absentError, Use use) {
    // Presence is checked afresh for each request, so a service that starts or stops later is
    // noticed.
    const Libraries* lib = SecretServicePresent() ? Load() : nullptr;
    if (!lib) {
        SetLastError(absentError);
        return false;
    }
    Request request(*lib, schema, attributes);
    if (!request.Valid()) {
        SetLastError(EINVAL);
        return false;
    }
    // The request lives until use returns, which is enough because the calls inside are
    // synchronous.
    return use(*lib, request);
}

}  // namespace

// Without the service this fails with ENOSYS, whereas lookup and clear report EIO.
bool StoreSecret(const std::string& schema, const SecretAttributes& attributes, const std::string& label,
                 const std::string& secret) {
    return Ask(schema, attributes, ENOSYS, [&](const Libraries& lib, const Request& request) {
        // The secret travels as a C string, so a NUL inside would cut it: "ab", NUL, "cd" would be
        // stored as "ab".
        if (secret.find('\0') != std::string::npos) {
            SetLastError(EINVAL);
            return false;
        }
        GError* error = nullptr;
        const gboolean stored =
            lib.secret->secret_password_storev_sync(request.Schema(), request.Table(), SECRET_COLLECTION_DEFAULT,
                                                    label.c_str(), secret.c_str(), nullptr, &error);
        Forget(lib, error);
        if (!stored) SetLastError(EIO);
        return stored != FALSE;
    });
}

bool LookupSecret(const std::string& schema, const SecretAttributes& attributes, std::string& secret) {
    return Ask(schema, attributes, EIO, [&](const Libraries& lib, const Request& request) {
        GError* error = nullptr;
        gchar* found = lib.secret->secret_password_lookupv_sync(request.Schema(), request.Table(), nullptr, &error);
        // A null result means either an error or no match, so the error is noted before Forget
        // clears it: EIO for the first, ENOENT for the second.
        const bool failed = error != nullptr;
        Forget(lib, error);
        if (!found) {
            SetLastError(failed ? EIO : ENOENT);
            return false;
        }
        // Copied before libsecret's own buffer is released with its matching function.
        secret = found;
        lib.secret->secret_password_free(found);
        return true;
    });
}

bool ClearSecret(const std::string& schema, const SecretAttributes& attributes) {
    return Ask(schema, attributes, EIO, [&](const Libraries& lib, const Request& request) {
        GError* error = nullptr;
        // The result is not used: it is also FALSE when nothing matched. Only an error counts as
        // failure, so clearing a secret that does not exist succeeds.
        lib.secret->secret_password_clearv_sync(request.Schema(), request.Table(), nullptr, &error);
        const bool failed = error != nullptr;
        Forget(lib, error);
        if (failed) SetLastError(EIO);
        return !failed;
    });
}

}  // namespace platform
