#pragma once
// The music player that the system globals may hold. The frame ticks it
// once per frame.
class CMilesMusic {
public:
    CMilesMusic() = default;
    CMilesMusic(const CMilesMusic&) = delete;
    CMilesMusic& operator=(const CMilesMusic&) = delete;
    virtual ~CMilesMusic() = default;
    // Follows the application's focus and moves the music on; nothing plays yet.
    virtual void Ticker() {}
};
