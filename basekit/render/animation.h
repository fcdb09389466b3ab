#pragma once
// Frame animations: a list of clips, each shown for its own delay, once or
// in a loop, driven by a frame timer; and the cutter of a clip into equal
// frames.
#include <vector>

#include "basekit/foundation/containers/llist.h"
#include "basekit/foundation/threads/tick.h"
#include "basekit/foundation/threads/timer.h"
#include "basekit/render/rectangle.h"
#include "basekit/export.h"

class BitmapClip;

namespace render {

class BASEKIT_API Animation : public CTimer {
public:
    class Frame {
    public:
        Frame(const BitmapClip* image, int delay) : m_image(image), m_delay(delay) {}
        const BitmapClip* GetImage() const { return m_image; }
        int GetDelay() const { return m_delay; }

    private:
        const BitmapClip* m_image;  // not owned
        int m_delay;                // milliseconds
    };

    Animation() = default;
    // A copy runs no timer until its own Play.
    Animation(const Animation& other);
    Animation& operator=(const Animation& other);
    ~Animation() override { Stop(); }

    // Stops, then takes the frames; the timer runs at the shortest delay
    // (none when a delay is not above 0).
    bool Create(const std::vector<Frame>& frames, int width, int height);
    void Play(bool loop);
    void Pause() { RemoveAllTimers(); }
    void Stop();

    const BitmapClip* GetCurrentImage() const;
    int GetCurrentFrame() const { return m_current; }
    const Rectangle<int>& GetBounds() const { return m_bounds; }

    // The frame changes once its delay has passed.
    void TimerHandler(unsigned long period, unsigned long index, bool last) override;

private:
    Rectangle<int> m_bounds;
    std::vector<Frame> m_frames;
    int m_current = 0;
    bool m_loop = false;
    int m_period = 0;
    Tick m_lastChange{true};
};

} // namespace render

// Cuts source into frames of frameWidth x frameHeight, row by row and left
// to right, frameCount of them (0: columns x rows; 0 rows: no limit; 0
// columns: the frame count). The caller destroys the clips and the list;
// NULL when no frame is asked for. The source must be a clip of a shared
// bitmap, else the list holds NULL entries.
BASEKIT_API CLList* CreateClipListFromBitmap(const BitmapClip* source, int frameWidth, int frameHeight, int frameCount,
                                 int columns, int rows);
