#include <gtest/gtest.h>

#include <string>

#include "wirekit/comm/maskpasswords.h"

namespace {

using namespace std::string_literals;

TEST(MaskPasswords, MasksTheSecretValueOfLoginItems) {
    struct Case {
        std::string text;
        std::string masked;
    } cases[] = {
        // Texts without a login item stay as they are, commas or not.
        {"", ""},
        {"Balance = 1, 2, 3", "Balance = 1, 2, 3"},
        {"Login = user", "Login = user"},
        {"LoginName = user, pass", "LoginName = user, pass"},
        // Any spelling of the separator, the keyword in any letter case (the
        // reader ignores it), and the password as the last value.
        {"Login=user,pass,x", "Login=user, **********,x"},
        {"Login\t=\tuser,\tpass", "Login\t=\tuser, **********"},
        {"Login   =  user , pass", "Login   =  user , **********"},
        {"login = user, pass, 1", "login = user, **********, 1"},
        {"setuserinfo=a,b", "setuserinfo=a, **********"},
        {"loginwithtoken=abc", "loginwithtoken= **********"},
        {"LOGIN = user, pass, 1", "LOGIN = user, **********, 1"},
        {"SETUSERINFO=a,b", "SETUSERINFO=a, **********"},
        {"lOgInWiThToKeN = tok, 1", "lOgInWiThToKeN = **********, 1"},
        {"Login = user, pass", "Login = user, **********"},
        {"Login = user, pass\nBalance = 1, 2", "Login = user, **********\nBalance = 1, 2"},
        // Only the field between the first and second comma goes.
        {"Login = user, pass, 12, EUR", "Login = user, **********, 12, EUR"},
        {"SetUserInfo = a,b,c", "SetUserInfo = a, **********,c"},
        {"NamePassChange = name, new", "NamePassChange = name, **********"},
        // Logging out names the password too.
        {"Logout = alice, secret1", "Logout = alice, **********"},
        {"PreLogout = alice, secret1", "PreLogout = alice, **********"},
        {"LogoutReason = a, b", "LogoutReason = a, b"},
        {"Login = user,, 1", "Login = user, **********, 1"},
        // Items before the login do not shift what is masked.
        {"MachineIP = 10, 0, 0, 1\nLogin = user, pass, 1\n", "MachineIP = 10, 0, 0, 1\nLogin = user, **********, 1\n"},
        // A quoted password may hold commas and quotes.
        {"Login = user, \"p,a\\\"ss\", 1", "Login = user, **********, 1"},
        {"Login = \"us,er\", secret, 1", "Login = \"us,er\", **********, 1"},
        // Indented inside a chunk, and every login item of the text.
        {"{ = Req\n Login = u, p1, 1\n SetUserInfo = u, p2, x\n}\n",
         "{ = Req\n Login = u, **********, 1\n SetUserInfo = u, **********, x\n}\n"},
        // The token is the first value of a token login.
        {"LoginWithToken = abc.def, 12, EUR, en, 2", "LoginWithToken = **********, 12, EUR, en, 2"},
        {"LoginWithToken = \"tok,en\"\n", "LoginWithToken = **********\n"},
        // An item continued over a line after a comma.
        {"Login = user,\n  pass, 1", "Login = user, **********, 1"},
    };
    for (const Case& c : cases) EXPECT_EQ(MaskPasswords(c.text), c.masked) << c.text;
}

TEST(MaskPasswords, ScansWholePacketsWithBinaryBytes) {
    // A node packet header with a comma byte (0x2C) and NULs before the text.
    const std::string header = "PCKT\x02\x00\x00\x00\x00\x00\x00\x2C"s + "\x00\x00\x00\x2C"s + std::string(8, '\0') +
                               "\x00\x00\x00\x04"s + "Info"s + '\0';
    const std::string text = header + "MachineInfo = a, b\nLogin = user, secret, 1\n";
    const std::string masked = MaskPasswords(text);
    EXPECT_EQ(masked, header + "MachineInfo = a, b\nLogin = user, **********, 1\n");
    EXPECT_EQ(masked.find("secret"), std::string::npos);
    // The login item may start right after the name's NUL.
    EXPECT_EQ(MaskPasswords(header + "Login = u, secret, 1"), header + "Login = u, **********, 1");
}

} // namespace
