#pragma once
// The host's log-in dialog as a person sees it: over the lobby, in the
// middle of the lobby's free area (right of the games' buttons, below the
// balance, above the exit button), with the lobby around it and the games'
// buttons whole beside it. A screenshot of the host's 800 x 600 window is
// checked by its pixels; a dialog that waits for the casino has its Log in
// button disabled (not in its green).
#include <gtest/gtest.h>

#include <cstdint>
#include <ios>

#include "tests/support/pixels.h"

namespace hosttest {

// The dialog (480 x 300) in the window.
constexpr int kLoginX = 255, kLoginY = 170;
constexpr uint32_t kLobbyGround = 0x163C28u, kGameRed = 0x961E1Eu;
constexpr uint32_t kLoginGround = 0x242C46u, kLoginTitleBar = 0x141A2Cu, kLoginButton = 0x288C3Cu;

inline ::testing::AssertionResult LoginOverLobby(const testenv::Picture& picture, bool waiting = false) {
    if (picture.width < 800 || picture.height < 600) return ::testing::AssertionFailure() << "no picture of the window";
    const struct {
        int x, y;
        uint32_t colour;
        const char* what;
        bool unlike = false;  // any colour but this one
    } spots[] = {
        {kLoginX + 240, kLoginY + 10, kLoginTitleBar, "the dialog's title bar"},
        {kLoginX + 470, kLoginY + 220, kLoginGround, "the dialog"},
        {kLoginX + 360, kLoginY + 270, kLoginButton, "the dialog's Log in button", waiting},
        {kLoginX - 20, kLoginY + 150, kLobbyGround, "the lobby left of the dialog"},
        {kLoginX + 480 + 20, kLoginY + 150, kLobbyGround, "the lobby right of the dialog"},
        {kLoginX + 240, kLoginY + 300 + 20, kLobbyGround, "the lobby below the dialog"},
        {34, 144, kGameRed, "the Wheel button's top-left corner"},
        {186, 184, kGameRed, "the Wheel button's bottom-right corner"},
    };
    for (const auto& spot : spots) {
        const uint32_t shown = picture.At(spot.x, spot.y) & 0xFFFFFFu;
        if ((shown == spot.colour) == spot.unlike) {
            ::testing::AssertionResult failure = ::testing::AssertionFailure();
            failure << spot.what << " at (" << spot.x << ", " << spot.y << ") is " << std::hex << shown;
            if (!spot.unlike) failure << ", not " << spot.colour;
            return failure;
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace hosttest
