#pragma once
// Mouse cursors: a system cursor of the window layer, or an image or an
// animation that the renderer draws into the frame with its hot spot at
// the mouse position.
#include "basekit/render/animation.h"
#include "basekit/render/rectangle.h"
#include "platform/cursor.h"
#include "basekit/export.h"

class BitmapClip;

class BASEKIT_API Cursor {
public:
    virtual ~Cursor() = default;
    // Draws the cursor with its hot spot at (x, y) into the current layer.
    virtual void Draw(int x, int y) = 0;
    // Marks what must be drawn again while the cursor is (or stays) at (x, y).
    virtual void Invalidate(int x, int y) = 0;
    virtual void Activate() = 0;
    virtual void Deactivate() = 0;
    // Answers the window's request for the system cursor.
    virtual void OnSetCursor() = 0;
};

// A shared system cursor; its handle may be NULL (setting it then hides the
// system cursor).
class BASEKIT_API WindowsCursor : public Cursor {
public:
    explicit WindowsCursor(const unsigned short* resource);
    void Draw(int, int) override {}
    void Invalidate(int, int) override {}
    void Activate() override {}
    void Deactivate() override {}
    void OnSetCursor() override;
    HCURSOR GetHandle() const { return m_handle; }

private:
    HCURSOR m_handle = nullptr;
};

// A still image; the system cursor is hidden while it shows.
class BASEKIT_API ImageCursor : public Cursor {
public:
    // The hot spot is kept inside the image.
    ImageCursor(const BitmapClip* image, int hotX, int hotY, int alwaysRedraw);
    void Draw(int x, int y) override;
    void Invalidate(int x, int y) override;
    void Activate() override {}
    void Deactivate() override;
    void OnSetCursor() override;

    int GetHotX() const { return m_hotX; }
    int GetHotY() const { return m_hotY; }
    const render::Rectangle<int>& GetRect() const { return m_rect; }

private:
    const BitmapClip* m_image;  // not owned
    int m_hotX;
    int m_hotY;
    render::Rectangle<int> m_rect;  // where it was drawn last
    bool m_alwaysRedraw;
};

// An animation, played while the cursor is the current one.
class BASEKIT_API AnimatedCursor : public Cursor {
public:
    // The hot spot is kept inside the animation's bounds.
    AnimatedCursor(const render::Animation& animation, int hotX, int hotY, bool loop);
    void Draw(int x, int y) override;
    void Invalidate(int x, int y) override;
    void Activate() override;
    void Deactivate() override;
    void OnSetCursor() override;

    int GetHotX() const { return m_hotX; }
    int GetHotY() const { return m_hotY; }
    bool IsLooping() const { return m_loop; }
    const render::Rectangle<int>& GetRect() const { return m_rect; }
    const render::Animation& GetAnimation() const { return m_animation; }

private:
    render::Animation m_animation;
    int m_hotX;
    int m_hotY;
    render::Rectangle<int> m_rect;  // where it was drawn last
    int m_lastFrame = -1;
    bool m_loop;
};
