/*
 * Plays a video by decoding one frame per timer tick into a bitmap that Draw paints.
 * SetMediaStream loads the stream and fits the control and the bitmap to it, StartVideo sets the
 * period and the timer, and TimerHandler reads frames from then on. Pausing only sets a flag, so
 * the timer keeps running until the video is stopped, restarted or replaced.
 */
#include "basekit/gui/controls/video.h"

#include "basekit/render/bitmap.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/video/oggstream.h"

CVideo::CVideo() : m_stream(std::make_unique<OggStream>()) {}

CVideo::~CVideo() {
    m_stream->UnloadMediaStream();
    // Named with its class, as a destructor does not reach overrides of derived classes. The
    // stream object must still exist here, since Destroy unloads it again.
    CVideo::Destroy();
}

long CVideo::Create(long id, long x, long y, const char* fileName, int start, unsigned long flags) {
    if (!CControlBase::Create(id, x, y, 0, 0, static_cast<long>(flags | CNTRL_HASBITMAP))) return 0;
    SetMouseAreaXYWH(m_x, m_y, m_width, m_height);
    if (!SetMediaStream(fileName)) return 0;
    SetMouseAreaXYWH(m_x, m_y, m_width, m_height);
    if (start) StartVideo(0.0f);
    m_fileName = fileName ? fileName : "";
    return 1;
}

long CVideo::SetMediaStream(const char* name) {
    // Timers go first, so that no tick asks for a frame while the stream is being replaced.
    RemoveAllTimers();
    m_stream->UnloadMediaStream();
    if (!name) {
        m_fileName.clear();
        return 1;
    }
    if (!m_stream->LoadMediaStream(name)) return m_log.Error("CVideo::Create: Failed to load video (%s)", name);
    const int width = m_stream->VideoWidth();
    const int height = m_stream->VideoHeight();
    SetSize(width, height);
    // A video of another size gets a frame bitmap of its own size: nothing
    // decodes into a smaller one.
    if (m_frame && (m_frame->GetWidth() != width || m_frame->GetHeight() != height))
        BitmapManager::Instance().Destroy(m_frame);
    // After a change of size this creates a bitmap only if Destroy has set m_frame to null.
    if (!m_frame) m_frame = BitmapManager::Instance().Create(width, height);
    return 1;
}

void CVideo::StartVideo(float fps) {
    RemoveAllTimers();
    // Written as a negated comparison so that NaN also falls back to the stream's rate.
    if (!(fps > 0.0001f)) fps = m_stream->GetFps();
    if (!(fps > 0.0001f)) {
        m_log.Error("CVideo::StartVideo: No frame rate for %s", m_fileName.c_str());
        return;
    }
    // Whole milliseconds, rounded down: 25 fps gives 40 and 30 fps gives 33.
    m_period = static_cast<unsigned long>(1000.0f / fps);
    AddTimer(m_period, false, false);
    m_paused = 0;
    m_lastFrame = Tick(true);
}

void CVideo::StopVideo() {
    RemoveAllTimers();
    m_stream->Rewind();
}

bool CVideo::MayShowFrame() {
    return m_state != XGUI_DISABLED && m_state != XGUI_HIDDEN && !m_paused && m_frame;
}

void CVideo::ReadFrame() {
    if (!m_stream->ReadNextFrame(m_frame)) {
        // A failed read is taken as the end of the video: it starts over, and only a second
        // failure is logged.
        m_stream->Rewind();
        if (!m_stream->ReadNextFrame(m_frame))
            m_log.Info("CVideo::Timerhandler() Error when reading frame in %s", m_fileName.c_str());
    }
    Invalidate();
}

void CVideo::TimerHandler(unsigned long, unsigned long, bool) {
    Tick now(true);
    // A late timer that fires twice in a row does not skip ahead.
    if (now - m_lastFrame < m_period / 2) return;
    m_lastFrame = now;
    if (!MayShowFrame()) return;
    ReadFrame();
}

void CVideo::ShowNextFrame() {
    if (MayShowFrame()) ReadFrame();
}

void CVideo::ShowNextFrame(long x, long y) {
    Invalidate();
    SetPos(x, y);
    ShowNextFrame();
}

void CVideo::Draw(long x, long y) {
    CControlBase::Draw(x, y);
    if (m_state != XGUI_HIDDEN && (m_flags & CNTRL_HASBITMAP) && m_frame) DrawBitmap(m_frame, x, y);
}

MSG_HANDLER_RESPONSE CVideo::GuiMsgHandler(long, long, long, long, void*) { return MSG_NOT_HANDLED; }

long CVideo::Destroy() {
    SetMediaStream(nullptr);
    BitmapManager::Instance().Destroy(m_frame);
    return 1;
}
