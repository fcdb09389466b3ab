// Windows opened to the user's other processes: the records' bytes, and a
// child process that sends, posts and asks for the window.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/namedfile.h"
#include "platform/window.h"
#include "platform/windowrecord.h"
#include "tests/platform/peers.h"

namespace {

using namespace platform;

// Encodes a record, compares it byte for byte, decodes it again, and then spoils single bytes to
// see each spoiled copy refused. The exact bytes matter because the two ends are separate
// processes that share nothing but this layout.
TEST(WindowRecords, BytesOfARecordAndItsAnswer) {
    WindowRecord record;
    record.kind = WindowRecord::kSent;
    record.target = 0x80012301u;
    record.message = WM_COPYDATA;
    record.wParam = 5;
    record.lParam = 0xFFFFFFFFu;  // not sent with WM_COPYDATA
    record.dataId = 3;
    record.data = {0xAA, 0xBB, 0xCC};
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(EncodeWindowRecord(record, bytes));
    // Numbers go low byte first: the target 0x80012301 becomes 01 23 01 80. The lParam's place
    // holds zeros although the record has 0xFFFFFFFF, since the sender's pointer means nothing in
    // another process.
    const std::vector<uint8_t> expected = {'Z', 'R', 'W', 'M', 2, 0, 0, 0, 0x01, 0x23, 0x01, 0x80, 0x4A, 0, 0, 0,
                                           5,   0,   0,   0,   0, 0, 0, 0, 3,    0,    0,    0,    3,    0, 0, 0,
                                           0xAA, 0xBB, 0xCC};
    EXPECT_EQ(bytes, expected);
    // The header alone is enough to learn the full size, here 32 + 3 = 35 bytes, so a reader can
    // tell how much belongs to the record before it has the data.
    EXPECT_EQ(WindowRecordSize(bytes.data(), kWindowRecordHeader), bytes.size());
    WindowRecord back;
    ASSERT_TRUE(DecodeWindowRecord(bytes.data(), bytes.size(), back));
    EXPECT_EQ(back.target, record.target);
    EXPECT_EQ(back.dataId, 3u);
    EXPECT_EQ(back.data, record.data);

    struct Case {
        size_t at;
        uint8_t value;
    };
    // Each case changes one byte of a good record. The two at 28 and 30 touch the data's length:
    // 0xFF claims 255 bytes where three follow, and a 1 in the third byte claims 0x10003.
    for (const Case& k : {Case{0, 'z'}, Case{4, 3}, Case{4, 0}, Case{28, 0xFF}, Case{30, 1}}) {
        std::vector<uint8_t> bad = bytes;
        bad[k.at] = k.value;
        EXPECT_FALSE(DecodeWindowRecord(bad.data(), bad.size(), back)) << k.at;
    }
    // The length must match exactly: one byte too many is refused just as one too few is.
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(DecodeWindowRecord(longer.data(), longer.size(), back));
    EXPECT_FALSE(DecodeWindowRecord(bytes.data(), bytes.size() - 1, back));
    // Data only with WM_COPYDATA.
    std::vector<uint8_t> posted = bytes;
    // Turns the message into 0x0400, WM_USER, while the three data bytes stay. A size of 0 is how
    // WindowRecordSize reports a header it does not accept.
    posted[12] = 0x00;
    posted[13] = 0x04;
    EXPECT_EQ(WindowRecordSize(posted.data(), posted.size()), 0u);

    uint8_t answer[kWindowAnswerSize];
    EncodeWindowAnswer(0x01020304u, answer);
    EXPECT_EQ(std::vector<uint8_t>(answer, answer + 8), (std::vector<uint8_t>{'Z', 'R', 'W', 'R', 4, 3, 2, 1}));
    uint32_t result = 0;
    ASSERT_TRUE(DecodeWindowAnswer(answer, sizeof answer, result));
    EXPECT_EQ(result, 0x01020304u);
}

// Filled by PeerProc while the test thread takes messages, and read once the child has ended. The
// text form lets one comparison check kind, values and order.
std::vector<std::string> g_got;
LRESULT PeerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        // Built from the pointer and cbData, so the data needs no terminating zero, and copied
        // because the block is only lent for the length of the call.
        g_got.push_back("copy " + std::to_string(copy->dwData) + " " +
                        std::string(static_cast<const char*>(copy->lpData), copy->cbData));
        // The child checks for this 9, which shows that the procedure's result travels back to the
        // sending process.
        return 9;
    }
    if (message == WM_USER + 1) {
        // Cut to 32 bits so that the text is the same whether or not the upper half of lParam was
        // filled with the sign: 0x80001234 reads 2147488308.
        g_got.push_back("post " + std::to_string(wParam) + " " + std::to_string(static_cast<uint32_t>(lParam)));
        return 0;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

class WindowPeersTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetWindowBackend(WindowBackend::Memory);
        // A writable array, because mkdtemp puts the name it chose in place of the X's.
        char folder[] = "/tmp/windowpeers-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        // Kept apart from the old value so that TearDown can tell a variable that was not set from
        // an empty one, and unset it again.
        hadRuntime_ = runtime != nullptr;
        oldRuntime_ = runtime ? runtime : "";
        setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
        WindowClass wc;
        wc.name = "WindowPeersTest";
        wc.proc = &PeerProc;
        atom_ = RegisterWindowClass(wc);
        window = CreateWindowEx(0, "WindowPeersTest", "", WS_POPUP, 0, 0, 4, 4, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        g_got.clear();
    }
    void TearDown() override {
        if (IsWindow(window)) DestroyWindow(window);
        UnregisterWindowClass(atom_, nullptr);
        if (hadRuntime_) setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
        std::string command = "rm -rf " + folder_;
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    HWND window = nullptr;

private:
    std::string folder_, oldRuntime_;
    bool hadRuntime_ = false;
    ATOM atom_ = 0;
};

TEST_F(WindowPeersTest, AnotherProcessSendsPostsAndAsks) {
    const uint32_t number = OpenWindowToOtherProcesses(window);
    ASSERT_NE(number, 0u);
    // Numbers given to other processes have the top bit set, and opening the same window twice
    // gives the same number.
    EXPECT_EQ(number & 0x80000000u, 0x80000000u);
    EXPECT_EQ(OpenWindowToOtherProcesses(window), number);
    const std::string path = NamedObjectFolder() + "/w-" + std::to_string(number);
    struct stat st{};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Only the user who owns the socket may read or write it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    HWND named = reinterpret_cast<HWND>(static_cast<uintptr_t>(number));
    EXPECT_TRUE(IsWindow(named)) << "this process's own number";

    // Each failing step returns its own number, so the status from Wait tells which one went
    // wrong. The handle is captured by value and is just the number in pointer form, which is what
    // makes it usable in another process.
    peers::Child child([named, number](peers::Child& self) {
        COPYDATASTRUCT copy;
        copy.dwData = 4;
        copy.cbData = 5;
        copy.lpData = "hello";
        uintptr_t result = 0;
        // Blocks until the window's thread has answered, for ten seconds at most, so the parent
        // has to take messages in the meantime.
        if (!SendMessageTimeout(named, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy), SMTO_ABORTIFHUNG, 10000,
                                &result) ||
            result != 9) {
            return 1;
        }
        if (!PostMessage(named, WM_USER + 1, 3, static_cast<LPARAM>(0x80001234u))) return 2;
        if (!IsWindow(named)) return 3;
        // The next number was opened by nobody, so it must neither look like a window nor accept a
        // post.
        HWND other = reinterpret_cast<HWND>(static_cast<uintptr_t>(number + 1));
        if (IsWindow(other) || PostMessage(other, WM_USER, 0, 0)) return 4;
        self.Send('d');
        return 0;
    });
    ASSERT_TRUE(child.Started());
    // The window's thread serves what arrives while it takes messages.
    bool done = false;
    // The number of rounds is limited because a child that fails early returns without sending its
    // 'd', and the loop would otherwise not end.
    for (int i = 0; i < 10000 && !done; ++i) {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
        done = child.Receive(1) == 'd';
    }
    // The 'd' may arrive before the posted message has been dispatched, so the queue is emptied
    // once more before g_got is compared.
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_EQ(g_got, (std::vector<std::string>{"copy 4 hello", "post 3 2147488308"}));

    DestroyWindow(window);
    EXPECT_FALSE(IsWindow(named));
    EXPECT_NE(stat(path.c_str(), &st), 0) << "the socket goes with the window";
    uintptr_t result = 0;
    EXPECT_FALSE(SendMessageTimeout(named, WM_USER, 0, 0, SMTO_NORMAL, 100, &result));
}

} // namespace
