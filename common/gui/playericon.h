#pragma once
// The controls of one seat of a game table: the player's avatar (a canvas),
// the name, a think bubble, a marker, a second control that follows the
// play mode, and a join button. Avatars are cut from one picture strip that
// the client configuration names ("AVATAR_FILENAME" in
// "xrs/config_common_main.xrs"), AVATAR_COUNT pictures per row in two rows:
// indexes 0 to count - 1 on top, count to 2 x count - 1 below.
//
// The controls belong to the game's dialog; the icon keeps only pointers to
// them and touches them only in its calls, never when it is destroyed.
#include "common/export.h"

class Bitmap;
class CControlBase;

class COMMON_API CPlayerIcon {
public:
    // The flag of SetIcon that shows the avatar as a ghost.
    static constexpr unsigned long kGhost = 4;

    // Every icon made switches the bubbles of all icons back on.
    CPlayerIcon();
    CPlayerIcon(const CPlayerIcon&) = delete;
    CPlayerIcon& operator=(const CPlayerIcon&) = delete;
    virtual ~CPlayerIcon();

    // Stores the controls and loads the avatar strip: 0 (logged) when the
    // configuration cannot be read, AVATAR_COUNT is not above 0 or the strip
    // does not load.
    int Init(CControlBase* bubble, CControlBase* icon, CControlBase* second, CControlBase* name, CControlBase* marker,
             CControlBase* joinButton, int markerAlways);
    // Shows avatar index in the icon canvas, bottom-centred; the flag kGhost
    // makes it half transparent. 0 without an icon canvas or strip, or for
    // an index at or above 2 x AVATAR_COUNT.
    int SetIcon(unsigned long flags, unsigned long index, int highlight);
    // Above 0 shows, 0 hides the marker, icon, second and name controls; a
    // negative mode changes nothing.
    int SetPlayMode(long mode);
    void SetName(char* text);
    int SetBubble(int show);
    void UpdateBubbleFromGlobal();
    static void SetGlobalBubbleVisible(int visible) { m_bGlobalShowBubbles = visible; }
    static int IsGlobalBubbleVisible() { return m_bGlobalShowBubbles; }
    void SetJoinButton(CControlBase* button) {
        if (button) joinButton_ = button;
    }
    int ShowJoinButton(int);
    int HideJoinButton();

    unsigned long GetIconFlags() const { return iconFlags_; }
    long IsGhost() const { return ghost_; }
    unsigned long GetIconIndex() const { return iconIndex_; }
    long GetIconWidth() const { return iconWidth_; }
    long GetIconHeight() const { return iconHeight_; }
    unsigned long GetAvatarCount() const { return avatarCount_; }
    const Bitmap* GetIconBitmap() const { return iconBitmap_; }

private:
    // Sets the state only when it differs.
    static void SetControlState(CControlBase* control, long state);
    // The control's screen area (offset by the icon control's window).
    void InvalidateArea(CControlBase* control);
    void HideMarkerIfDue();
    int ApplyBubble(int show);
    void ReleaseStrip();

    static int m_bGlobalShowBubbles;

    CControlBase* bubble_ = nullptr;
    CControlBase* icon_ = nullptr;
    CControlBase* second_ = nullptr;
    CControlBase* name_ = nullptr;
    CControlBase* marker_ = nullptr;
    CControlBase* joinButton_ = nullptr;
    unsigned long iconFlags_ = 0;
    long ghost_ = 0;
    unsigned long iconIndex_ = 0;
    Bitmap* avatars_ = nullptr;
    unsigned long avatarCount_ = 0;
    Bitmap* iconBitmap_ = nullptr;
    long iconWidth_ = 0;
    long iconHeight_ = 0;
    long markerAlways_ = 1;
    long highlight_ = 0;
    long bubbleWish_ = 0;
};
