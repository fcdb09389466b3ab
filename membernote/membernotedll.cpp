// The library's two exports and the object behind IMemberNoteDLL, which
// hands every call to its connection (the log switch to the library log).
#include <new>

#include "membernote/imembernotedll.h"
#include "membernote/logger.h"
#include "membernote/membernotecom.h"

namespace membernote {
namespace {

// Each object owns one connection, and its calls pass straight through on the caller's thread. It
// adds no lock or state, so the threading rules of MemberNoteCom apply unchanged.
class MemberNoteDLL : public IMemberNoteDLL {
public:
    void Prepare(const std::string& server, int port, const std::string& resource, bool useSsl) override {
        m_com.Prepare(server, port, resource, useSsl);
    }
    bool Connect(const std::string& user, const std::string& password) override {
        return m_com.Connect(user, password);
    }
    int Disconnect() override { return m_com.Disconnect(); }
    bool IsConnected() override { return m_com.IsConnected(); }
    void Tick() override { m_com.Tick(); }
    bool SendMessage(const std::string& recipient, const std::string& firstText,
                     const std::string& secondText) override {
        return m_com.SendMessage(recipient, firstText, secondText);
    }
    const char* GetLastError() override { return m_com.GetLastError(); }
    void SetListener(IMemberNoteEventListener* listener) override { m_com.SetListener(listener); }
    int SetOption(int value) override { return m_com.SetOption(value); }
    bool Register(const std::string& target, const std::string& username, const std::string& password) override {
        return m_com.Register(target, username, password);
    }
    // The log is shared by the whole library: switching it off through one object silences the
    // others too, and it works before Prepare.
    void SetLogging(bool on, const std::string& path) override { Logger::Instance().SetLogging(on, path); }
    const char* SetDomain(const std::string& domain) override { return m_com.SetDomain(domain); }

private:
    // Built with the default entry points, so creating the object already loads the component.
    MemberNoteCom m_com;
};

} // namespace
} // namespace membernote

IMemberNoteDLL* CreateMemberNoteDLL() { return new (std::nothrow) membernote::MemberNoteDLL(); }

// The interface's virtual destructor leads to MemberNoteCom's, which logs out and destroys the
// component. Deleting here pairs with the new above, inside the same library.
void DeleteMemberNoteDLL(IMemberNoteDLL* object) { delete object; }
