/*
 * Steps through a list of frames on a timer, and cuts a bitmap clip into a list of equal frames.
 * Create takes the frames and works out the timer rate, Play starts the timer, and TimerHandler
 * decides at each tick whether the current frame has been shown long enough. GetCurrentImage only
 * reads the index that the ticks move.
 */
#include "basekit/render/animation.h"

#include <algorithm>

#include "basekit/render/bitmapmanager.h"

namespace render {

Animation::Animation(const Animation& other)
    : CTimer(),
      m_bounds(other.m_bounds),
      m_frames(other.m_frames),
      m_current(other.m_current),
      m_loop(other.m_loop),
      m_period(other.m_period),
      m_lastChange(other.m_lastChange) {}

Animation& Animation::operator=(const Animation& other) {
    if (this == &other) return *this;
    m_bounds = other.m_bounds;
    m_frames = other.m_frames;
    m_current = other.m_current;
    m_loop = other.m_loop;
    m_period = other.m_period;
    m_lastChange = other.m_lastChange;
    return *this;
}

bool Animation::Create(const std::vector<Frame>& frames, int width, int height) {
    Stop();
    m_frames = frames;
    m_bounds = Rectangle<int>(0, 0, width, height);
    m_period = 0;
    for (size_t i = 0; i < m_frames.size(); ++i) {
        const int delay = m_frames[i].GetDelay();
        // The shortest delay sets the rate: 100, 40 and 250 give a tick every 40 ms.
        m_period = i == 0 ? delay : std::min(m_period, delay);
    }
    if (m_period <= 0) m_period = 0;
    return true;
}

// Goes on from the current frame, so Play after Pause resumes and Play after Stop starts at frame
// 0.
void Animation::Play(bool loop) {
    if (m_frames.empty()) return;
    m_loop = loop;
    m_lastChange = Tick(true);
    if (m_period > 0) AddTimer(static_cast<unsigned long>(m_period), false, false);
}

void Animation::Stop() {
    RemoveAllTimers();
    m_current = 0;
}

const BitmapClip* Animation::GetCurrentImage() const {
    if (m_frames.empty()) return nullptr;
    return m_frames[static_cast<size_t>(m_current)].GetImage();
}

void Animation::TimerHandler(unsigned long, unsigned long, bool) {
    if (m_frames.empty()) return;
    const Tick now(true);
    const int delay = m_frames[static_cast<size_t>(m_current)].GetDelay();
    // With a 40 ms timer, a delay of 100 holds the frame at 40 and 80 and lets it change at 120.
    if (delay >= 0 && now - m_lastChange <= static_cast<uint32_t>(delay)) return;
    if (m_current + 1 < static_cast<int>(m_frames.size())) {
        ++m_current;
    } else if (m_loop) {
        m_current = 0;
    } else {
        // Pause, unlike Stop, keeps the index, so the last frame stays on show.
        Pause();
    }
    m_lastChange = now;
}

} // namespace render

CLList* CreateClipListFromBitmap(const BitmapClip* source, int frameWidth, int frameHeight, int frameCount,
                                 int columns, int rows) {
    if (frameCount == 0) frameCount = columns * rows;
    if (rows == 0) rows = 99999;
    if (columns == 0) columns = frameCount;
    if (frameCount <= 0 || columns <= 0) return nullptr;
    CLList* frames = new CLList;
    BitmapManager& manager = BitmapManager::Instance();
    int made = 0;
    for (int row = 0; row < rows && made < frameCount; ++row) {
        for (int column = 0; column < columns && made < frameCount; ++column, ++made) {
            frames->InsertLast(manager.CreateClip(
                source, render::Rectangle<int>(column * frameWidth, row * frameHeight, frameWidth, frameHeight)));
        }
    }
    return frames;
}
