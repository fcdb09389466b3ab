#pragma once
// The fixture of the keyboard, mouse and replay tests: the frame's main
// window on the memory backend with its keyboard and mouse, the test
// clock, and the named messages that the devices publish.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "basekit/device/inputreplay.h"
#include "basekit/device/keyboard.h"
#include "basekit/device/mouse.h"
#include "basekit/app/appframe.h"
#include "basekit/foundation/process/xglobals.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "platform/window.h"
#include "tests/support/testenv.h"

// Counts the named messages it subscribed to.
class MessageCounter : public msgcoord::Subscriber {
public:
    explicit MessageCounter(std::initializer_list<const char*> names) {
        for (const char* name : names) AddSubscription(name);
    }
    void HandleMessage(const msgcoord::Message& m) override { ++counts[m.Name()]; }
    int Count(const std::string& name) {
        msgcoord::Coordinator::Instance().ProcessQueue();
        return counts[name];
    }
    std::map<std::string, int> counts;
};

class InputTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        platform::SetWindowBackend(platform::WindowBackend::Memory);
        SetApplicationName("InputTest");
        ASSERT_EQ(xInit(0, nullptr, true), 1);
        window = sglb->mainWindow;
        ASSERT_NE(window, nullptr);
        InputReplay::Instance().Init();
    }
    void TearDown() override {
        InputReplay::Instance().Exit();
        InputReplay::Instance().SetSecretInput(false);
        xExit();
        msgcoord::Coordinator::Instance().ProcessQueue();
        FoundationTest::TearDown();
    }

    // Posts into the main window's queue.
    void Post(unsigned message, WPARAM wParam = 0, LPARAM lParam = 0) {
        ASSERT_TRUE(platform::PostMessage(window, message, wParam, lParam));
    }
    // Delivers what was posted, as the frame does.
    void Pump() {
        platform::MSG m;
        while (platform::PeekMessage(&m, nullptr, 0, 0, platform::PM_REMOVE)) {
            platform::TranslateMessage(&m);
            platform::DispatchMessage(&m);
        }
    }

    HWND window = nullptr;
};
