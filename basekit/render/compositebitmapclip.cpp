/*
 * Exchanges the shared bitmap behind a clip when its size changes, and gives the last one back on
 * destruction.
 */
#include "basekit/render/compositebitmapclip.h"

#include "basekit/render/templatemanager.h"

bool CompositeBitmapClip::Resize(int width, int height) const {
    TemplateManager& manager = TemplateManager::Instance();
    Bitmap* bitmap = manager.AcquireInstance(m_template, width, height);
    if (!bitmap) return false;
    // Resizing changes which shared bitmap the clip shows, not the template.
    auto* self = const_cast<CompositeBitmapClip*>(this);
    // ReleaseInstance is handed the clip, not a bitmap, so it runs before Set replaces the old
    // one.
    if (m_source) manager.ReleaseInstance(self);
    self->Set(bitmap, render::Rectangle<int>(0, 0, width, height));
    return true;
}

CompositeBitmapClip::~CompositeBitmapClip() {
    if (m_source) TemplateManager::Instance().ReleaseInstance(this);
}
