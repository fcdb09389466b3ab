#pragma once
// TemplateManager: the composite templates of the process by lower-case
// name, and the bitmaps built from them at the sizes their clips ask for,
// shared by template name and size and counted by reference.
#include <map>
#include <string>

#include "basekit/render/compositetemplate.h"
#include "basekit/render/rectangle.h"
#include "basekit/export.h"

class Bitmap;
class CompositeBitmapClip;

class BASEKIT_API TemplateManager {
public:
    static TemplateManager& Instance();
    TemplateManager(const TemplateManager&) = delete;
    TemplateManager& operator=(const TemplateManager&) = delete;
    virtual ~TemplateManager();

    // True when registered or already present with the same description.
    bool AddTemplate(const CompositeTemplate& description);
    bool GetTemplate(const std::string& name, CompositeTemplate& out) const;
    // A new bitmap of the caller (BitmapManager::Destroy); NULL for an
    // unknown name, a size below 1 x 1 or a part that cannot be loaded.
    Bitmap* CreateBitmap(const std::string& name, int width, int height) const;

    // The shared bitmap of the template at that size, one more reference.
    Bitmap* AcquireInstance(const CompositeTemplate& description, int width, int height);
    // Gives back the clip's bitmap; false when the clip has none of ours.
    bool ReleaseInstance(CompositeBitmapClip* clip);

    // The target rectangles of the nine parts in a width x height image.
    static void Layout(const CompositeTemplate& description, int width, int height,
                       render::Rectangle<int> (&targets)[CompositeTemplate::kPartCount]);

private:
    struct BuiltInstance {
        Bitmap* bitmap;
        int references;
    };

    TemplateManager();
    static Bitmap* Build(const CompositeTemplate& description, int width, int height);

    std::map<std::string, CompositeTemplate> m_templates;
    std::multimap<std::string, BuiltInstance> m_instances;
};
