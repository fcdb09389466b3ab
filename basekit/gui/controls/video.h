#pragma once
// CVideo: a control that plays an Ogg Theora video frame by frame into a
// bitmap of its own size, loops it at its end and draws it. A frame timer
// of the control drives it.
#include <memory>
#include <string>

#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/threads/tick.h"
#include "basekit/gui/windows/controlbase.h"
#include "basekit/export.h"

class OggStream;

class BASEKIT_API CVideo : public CControlBase {
public:
    CVideo();
    ~CVideo() override;
    CVideo(const CVideo&) = delete;
    CVideo& operator=(const CVideo&) = delete;

    void TimerHandler(unsigned long period, unsigned long index, bool last) override;
    long Destroy() override;
    MSG_HANDLER_RESPONSE GuiMsgHandler(long msg, long a, long b, long c, void* data) override;
    void Draw(long x, long y) override;

    using CControlBase::Create;
    // The control takes the video's size; start non-zero plays it at its own
    // rate. 0 when the control or the video cannot be made.
    long Create(long id, long x, long y, const char* fileName, int start, unsigned long flags);
    // Stops playing and loads the video (null only unloads); 0 when it
    // cannot be loaded.
    long SetMediaStream(const char* name);
    void ReleaseMediaStream() { SetMediaStream(nullptr); }
    // fps of 0.0001 or less plays at the video's own rate.
    void StartVideo(float fps);
    void PauseVideo() { m_paused = 1; }
    void StopVideo();
    void ShowNextFrame();
    void ShowNextFrame(long x, long y);

    unsigned long GetFramePeriod() const { return m_period; }
    const Bitmap* GetFrameBitmap() const { return m_frame; }
    const std::string& GetFileName() const { return m_fileName; }

private:
    bool MayShowFrame();
    void ReadFrame();

    std::unique_ptr<OggStream> m_stream;
    std::string m_fileName;
    int m_paused = 0;
    unsigned long m_period = 0;
    Tick m_lastFrame{true};
    Bitmap* m_frame = nullptr;
    zr::log::Log m_log{"gui.control.video"};
};
