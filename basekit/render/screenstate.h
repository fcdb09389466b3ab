#pragma once
// CScreenState: the main window's placement — windowed (with or without
// title bar and frame, maximised or not) or full screen — and where the
// active drawing area sits inside the client area.

#include "basekit/export.h"

class BASEKIT_API CScreenState {
public:
    CScreenState() = default;
    CScreenState(const CScreenState&) = delete;
    CScreenState& operator=(const CScreenState&) = delete;
    virtual ~CScreenState() = default;

    // 0 when the screen is smaller than the size; else stores it.
    int Init(unsigned long width, unsigned long height);
    // Style, size and position of the main window for the current mode.
    void Update();
    // Centres the active area in a larger client area.
    void CalculateOffsets();
    void SetActiveScreenSize(unsigned long width, unsigned long height);
    // On: switches to full screen (1 on success); off: NormalScreen, 1.
    int FullScreen(int on);
    void NormalScreen();
    void Frame(int on) { m_frame = on; }
    void TitleBar(int on) { m_titleBar = on; }
    void Maximize(int on) { m_maximize = on; }
    long GetOffsetX() const { return m_offsetX; }
    long GetOffsetY() const { return m_offsetY; }
    int IsFullScreen() const { return m_fullScreen; }
    unsigned long GetActiveWidth() const { return m_activeWidth; }
    unsigned long GetActiveHeight() const { return m_activeHeight; }
    // Told the offsets each time CalculateOffsets sets them: the mouse
    // device installs itself when the library loads, so that the mouse
    // reports positions in the picture's coordinates. Null clears it.
    static void SetOffsetsListener(void (*listener)(long x, long y)) { m_offsetsListener = listener; }

private:
    static void (*m_offsetsListener)(long x, long y);

    unsigned long m_activeWidth = 0;
    unsigned long m_activeHeight = 0;
    int m_fullScreen = 0;
    int m_titleBar = 0;
    int m_frame = 0;
    int m_maximize = 1;
    long m_offsetX = 0;
    long m_offsetY = 0;
};
