#pragma once
// CompositeBitmapClip: a clip whose bitmap is its template built at the
// clip's size, shared with the other clips of that template and size. It
// has no bitmap until its first Resize.
#include <string>

#include "basekit/render/bitmap.h"
#include "basekit/render/compositetemplate.h"
#include "basekit/export.h"

class BASEKIT_API CompositeBitmapClip : public BitmapClip {
public:
    explicit CompositeBitmapClip(const CompositeTemplate& description) : m_template(description) {}
    CompositeBitmapClip(const CompositeBitmapClip&) = delete;
    CompositeBitmapClip& operator=(const CompositeBitmapClip&) = delete;
    // Takes the template's bitmap of the new size, then gives back the old
    // one; false (the clip unchanged) when none can be built.
    bool Resize(int width, int height) const override;
    ~CompositeBitmapClip() override;

    std::string GetTemplateName() const { return m_template.name; }

private:
    CompositeTemplate m_template;
};
