/*
 * Drives the controls of one seat: Init stores the control pointers and loads the avatar strip,
 * SetIcon copies one avatar into a bitmap this object owns and gives it to the canvas, and the
 * other calls switch control states. Init must have succeeded before SetIcon can draw. SetIcon
 * also records the highlight and ghost values, which SetPlayMode applies again to the marker. A
 * bubble's visibility combines a wish kept per object with one switch shared by all objects.
 */
#include "common/gui/playericon.h"

#include <string>

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/gui/controls/canvas.h"
#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/windows/guidefs.h"
#include "basekit/gui/windows/windowbase.h"
#include "basekit/render/bitmap.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/render/render.h"

namespace {

ZR_MODULE_LOG(Logger, "game.general.playericon")

constexpr char kConfigFile[] = "xrs/config_common_main.xrs";
constexpr char kNoItem[] = "CPlayerIcon::Init: Unable to retrieve item(%s)";

}  // namespace

int CPlayerIcon::m_bGlobalShowBubbles = 1;

CPlayerIcon::CPlayerIcon() { m_bGlobalShowBubbles = 1; }

CPlayerIcon::~CPlayerIcon() {
    if (iconBitmap_) BitmapManager::Instance().Destroy(iconBitmap_);
    ReleaseStrip();
}

void CPlayerIcon::ReleaseStrip() {
    if (avatars_) BitmapManager::Instance().Destroy(avatars_);
    avatarCount_ = 0;
    iconWidth_ = iconHeight_ = 0;
}

int CPlayerIcon::Init(CControlBase* bubble, CControlBase* icon, CControlBase* second, CControlBase* name,
                      CControlBase* marker, CControlBase* joinButton, int markerAlways) {
    bubble_ = bubble;
    icon_ = icon;
    second_ = second;
    name_ = name;
    marker_ = marker;
    joinButton_ = joinButton;
    markerAlways_ = markerAlways;
    // A repeated Init gives up the old strip first, so a failure below leaves a count of 0, with
    // which SetIcon refuses every index.
    ReleaseStrip();

    CNDRX config;
    if (!config.Load(kConfigFile) || !config.EnterChunk("Config", false))
        return Logger().Error("CPlayerIcon::Init: Failed to load (%s)", kConfigFile);
    long count = 0;
    if (!config.GetItem("AVATAR_COUNT", KLONG, &count, KEND)) return Logger().Error(kNoItem, "AVATAR_COUNT");
    // The strip is cut into count pictures a row.
    if (count <= 0) return Logger().Error("CPlayerIcon::Init: AVATAR_COUNT %ld is not above 0", count);
    const char* file = config.FindItem("AVATAR_FILENAME") ? config.GetString(0) : nullptr;
    if (!file) return Logger().Error(kNoItem, "AVATAR_FILENAME");
    const std::string strip = file;
    avatars_ = BitmapManager::Instance().LoadShared(strip);
    if (!avatars_) return Logger().Error("CPlayerIcon::Init: Failed to load (%s)", strip.c_str());
    avatarCount_ = static_cast<unsigned long>(count);
    iconHeight_ = avatars_->GetHeight() / 2;
    // A strip 640 wide with a count of 10 gives pictures 64 wide; a remainder of the division
    // stays unused at the right edge.
    iconWidth_ = static_cast<long>(static_cast<unsigned long>(avatars_->GetWidth()) / avatarCount_);
    return 1;
}

void CPlayerIcon::SetControlState(CControlBase* control, long state) {
    if (control && control->GetState() != state) control->SetState(state);
}

void CPlayerIcon::InvalidateArea(CControlBase* control) {
    if (!control) return;
    long x = 0, y = 0, w = 0, h = 0;
    control->GetPos(x, y);
    control->GetSize(w, h);
    // The window's origin turns the control's position into a screen position. The icon's window
    // serves for whichever control is passed, so the controls must share that window.
    if (CWindowBase* window = icon_ ? icon_->GetParentWindow() : nullptr) {
        x += window->GetX();
        y += window->GetY();
    }
    Render::Instance().InvalidateArea(
        render::Rectangle<int>(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h)));
}

void CPlayerIcon::HideMarkerIfDue() {
    // This can hide the marker but never shows it, so callers set its basic state first. It goes
    // for a ghost, or for a highlighted seat when markerAlways_ is 0.
    if ((markerAlways_ == 0 && highlight_ != 0) || ghost_) SetControlState(marker_, XGUI_HIDDEN);
}

int CPlayerIcon::SetIcon(unsigned long flags, unsigned long index, int highlight) {
    // Stored before the checks, so it counts in later SetPlayMode calls even when this call fails.
    highlight_ = highlight;
    if (!icon_) return Logger().Error("CPlayerIcon::SetIcon: No icon control.");
    if (!avatars_) return Logger().Error("CPlayerIcon::SetIcon: No icon pictures.");
    auto* canvas = dynamic_cast<Canvas*>(icon_);
    if (!canvas) return Logger().Error("CPlayerIcon::SetIcon: The icon control is no canvas.");
    // Two rows of count pictures.
    if (index / 2 >= avatarCount_)
        return Logger().Error("CPlayerIcon::SetIcon: No avatar %lu of %lu.", index, 2 * avatarCount_);
    // The ghost bit is kept apart from the rest: flags 5 are stored as iconFlags_ 1 and ghost_ 1.
    iconFlags_ = flags & ~kGhost;
    ghost_ = (flags & kGhost) ? 1 : 0;
    iconIndex_ = index;

    const bool top = index < avatarCount_;
    // With 10 pictures a row, each 64 wide, index 13 is column 3 of the lower row: sx is 192 and
    // sy is one picture height.
    const long sx = static_cast<long>(top ? index : index - avatarCount_) * iconWidth_;
    const long sy = top ? 0 : iconHeight_;

    BitmapManager& bitmaps = BitmapManager::Instance();
    if (iconBitmap_) {
        // The canvas must let go of the bitmap before it is destroyed, or it would keep a pointer
        // to freed pixels.
        if (canvas->GetBitmap() == iconBitmap_) canvas->SetBitmap(nullptr);
        bitmaps.Destroy(iconBitmap_);
    }
    long w = 0, h = 0;
    icon_->GetSize(w, h);
    iconBitmap_ = bitmaps.Create(static_cast<int>(w), static_cast<int>(h));
    if (!iconBitmap_) return Logger().Error("CPlayerIcon::SetIcon: Could not create a bitmap of %ld x %ld.", w, h);
    // Centred (a picture wider than the control reaches out on both sides)
    // and at the bottom; the copy keeps to both bitmaps.
    Render::Instance().Copy(avatars_, iconBitmap_, static_cast<int>((w - iconWidth_) / 2),
                            static_cast<int>(h - iconHeight_), static_cast<int>(sx), static_cast<int>(sy),
                            static_cast<int>(iconWidth_), static_cast<int>(iconHeight_));
    HideMarkerIfDue();
    if (ghost_) {
        Rgba* pixel = iconBitmap_->GetImage();
        Rgba* end =
            pixel + static_cast<size_t>(iconBitmap_->GetWidth()) * static_cast<size_t>(iconBitmap_->GetHeight());
        // The floor at 0 keeps the byte from wrapping: alpha 255 becomes 128, while 127 and 50
        // both become 0. The strip keeps its own alpha, because only this object's copy is
        // changed.
        for (; pixel != end; ++pixel) pixel->alpha = pixel->alpha < 127 ? 0 : static_cast<uint8_t>(pixel->alpha - 127);
    }
    canvas->SetBitmap(iconBitmap_);
    return 1;
}

int CPlayerIcon::SetPlayMode(long mode) {
    if (!icon_ || !second_ || !name_ || !marker_) return Logger().Error("CPlayerIcon::SetPlayMode: Missing ctrl.");
    if (mode < 0) return 1;
    const long state = mode > 0 ? XGUI_RELEASED : XGUI_HIDDEN;
    SetControlState(marker_, state);
    SetControlState(icon_, state);
    SetControlState(second_, state);
    SetControlState(name_, state);
    // The marker was just switched on with the others, so the ghost and highlight rule has to be
    // applied again after that.
    HideMarkerIfDue();
    InvalidateArea(icon_);
    InvalidateArea(second_);
    return 1;
}

void CPlayerIcon::SetName(char* text) {
    if (text && name_) name_->SetText(text);
}

int CPlayerIcon::ApplyBubble(int show) {
    if (!bubble_) return Logger().Error("CPlayerIcon::SetBubble: No control assigned.");
    SetControlState(bubble_, show ? XGUI_RELEASED : XGUI_HIDDEN);
    // A hidden bubble leaves its old area on the screen to be redrawn, hence the explicit
    // invalidation.
    if (!show) InvalidateArea(bubble_);
    return 1;
}

int CPlayerIcon::SetBubble(int show) {
    // The wish is stored even while bubbles are globally off, so UpdateBubbleFromGlobal can bring
    // the bubble back later.
    bubbleWish_ = show;
    if (!m_bGlobalShowBubbles) return 1;
    return ApplyBubble(show);
}

// Changing the global switch touches no control by itself; this call applies it to one icon. The
// wish is left alone, so switching off and on again restores the former state.
void CPlayerIcon::UpdateBubbleFromGlobal() { ApplyBubble(m_bGlobalShowBubbles ? static_cast<int>(bubbleWish_) : 0); }

int CPlayerIcon::ShowJoinButton(int) {
    if (!joinButton_) return Logger().Error("CPlayerIcon::ShowJoinButton: No ctl.");
    SetControlState(joinButton_, XGUI_RELEASED);
    return 1;
}

int CPlayerIcon::HideJoinButton() {
    if (!joinButton_) return Logger().Error("CPlayerIcon::HideJoinButton: No ctl.");
    SetControlState(joinButton_, XGUI_HIDDEN);
    InvalidateArea(joinButton_);
    return 1;
}
