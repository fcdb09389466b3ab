/*
 * Keeps composite image templates by lower-case name and draws them as bitmaps of a requested
 * size, from nine parts laid out in a three by three grid. Layout turns the part sizes into target
 * rectangles, and Build copies the parts into them. CreateBitmap hands the result to its caller,
 * while AcquireInstance also stores it in m_instances and counts its users. An acquired bitmap
 * comes back through ReleaseInstance, which finds it by the clip's template name and source
 * bitmap.
 */
#include "basekit/render/templatemanager.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "basekit/foundation/logging/log.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/render/compositebitmapclip.h"
#include "basekit/render/render.h"

namespace {

ZR_MODULE_LOG(Logger, "render.templatemanager")

std::string Lower(std::string text) {
    // The parameter is an unsigned char because std::tolower is undefined for the negative values
    // a plain char can hold, such as a UTF-8 byte.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// min(part, part x size / max(part + other, 1)) in 64 bits.
int64_t Share(int64_t part, int64_t other, int64_t size) {
    // Two opposite parts keep their sizes when there is room and otherwise split the size in
    // proportion. Parts of 8 and 24 in a size of 16 give the first min(8, 8 x 16 / 32) = 4; in a
    // size of 100 it gets min(8, 25) = 8. The inner max avoids a division by zero when both parts
    // are 0.
    return std::min(part, part * size / std::max<int64_t>(part + other, 1));
}

} // namespace

TemplateManager& TemplateManager::Instance() {
    static TemplateManager manager;
    return manager;
}

// The bitmap manager is made first, so that it is still there when this
// manager frees its instances at exit.
TemplateManager::TemplateManager() { BitmapManager::Instance(); }

TemplateManager::~TemplateManager() {
    // Frees each bitmap whatever its reference count, so no clip may use one after this point.
    for (auto& entry : m_instances) BitmapManager::Instance().Destroy(entry.second.bitmap);
    m_instances.clear();
    m_templates.clear();
}

bool TemplateManager::AddTemplate(const CompositeTemplate& description) {
    CompositeTemplate lowered = description;
    // Lowering the name before the comparison lets a repeated registration match when only the
    // case of its name differs.
    lowered.name = Lower(description.name);
    auto found = m_templates.find(lowered.name);
    if (found != m_templates.end()) {
        if (found->second == lowered) {
            Logger().Info("TemplateManager::AddTemplate: Template \"%s\" already present.", lowered.name.c_str());
            return true;
        }
        Logger().Error("TemplateManager::AddTemplate: Template \"%s\" already exists, but with another definition.",
                       lowered.name.c_str());
        return false;
    }
    // The key and the log line need the name after lowered has been moved from, hence the copy.
    const std::string name = lowered.name;
    if (!m_templates.emplace(name, std::move(lowered)).second) {
        Logger().Error("TemplateManager::AddTemplate: Failed to insert template with name \"%s\".", name.c_str());
        return false;
    }
    return true;
}

bool TemplateManager::GetTemplate(const std::string& name, CompositeTemplate& out) const {
    auto found = m_templates.find(Lower(name));
    if (found == m_templates.end()) return false;
    out = found->second;
    return true;
}

Bitmap* TemplateManager::CreateBitmap(const std::string& name, int width, int height) const {
    auto found = m_templates.find(Lower(name));
    return found == m_templates.end() ? nullptr : Build(found->second, width, height);
}

// Matches by name and size alone and does not compare the parts, so descriptions that share a name
// must be equal. The name is used as it stands, without lowering, and must be the one the clip
// later reports to ReleaseInstance.
Bitmap* TemplateManager::AcquireInstance(const CompositeTemplate& description, int width, int height) {
    auto range = m_instances.equal_range(description.name);
    for (auto it = range.first; it != range.second; ++it) {
        const Bitmap* bitmap = it->second.bitmap;
        if (bitmap->GetWidth() == width && bitmap->GetHeight() == height) {
            ++it->second.references;
            return it->second.bitmap;
        }
    }
    Bitmap* built = Build(description, width, height);
    // A failed build is not stored, so the next request tries again.
    if (built) m_instances.emplace(description.name, BuiltInstance{built, 1});
    return built;
}

bool TemplateManager::ReleaseInstance(CompositeBitmapClip* clip) {
    if (!clip || !clip->GetSource()) return false;
    auto range = m_instances.equal_range(clip->GetTemplateName());
    for (auto it = range.first; it != range.second; ++it) {
        // One template name can have bitmaps of several sizes, so the pointer decides which entry
        // is meant.
        if (it->second.bitmap != clip->GetSource()) continue;
        if (--it->second.references == 0) {
            BitmapManager::Instance().Destroy(it->second.bitmap);
            // The erase invalidates the iterator; the return below leaves the loop before it could
            // be advanced.
            m_instances.erase(it);
        }
        return true;
    }
    return false;
}

void TemplateManager::Layout(const CompositeTemplate& t, int width, int height,
                             render::Rectangle<int> (&targets)[CompositeTemplate::kPartCount]) {
    using P = CompositeTemplate;
    // Sizes from files: a negative one (an unresolved −1) counts as 0.
    const auto w = [&t](int i) -> int64_t { return std::max<int64_t>(t.parts[i].width, 0); };
    const auto h = [&t](int i) -> int64_t { return std::max<int64_t>(t.parts[i].height, 0); };
    const int64_t W = width;
    const int64_t H = height;
    const int64_t left = std::max(w(P::TopLeft), w(P::BottomLeft));
    const int64_t right = std::max(w(P::TopRight), w(P::BottomRight));
    const int64_t top = std::max(h(P::TopLeft), h(P::TopRight));
    const int64_t bottom = std::max(h(P::BottomLeft), h(P::BottomRight));
    // The left column takes its share first and the right one gets at most the rest, so rounding
    // cannot make them overlap. Corner widths of 8 and 8 in W = 11 give L = min(8, 88 / 16) = 5
    // and R = min(8, 6) = 6.
    const int64_t L = Share(left, right, W);
    const int64_t R = std::min(right, W - L);
    const int64_t T = Share(top, bottom, H);
    const int64_t B = std::min(bottom, H - T);
    const int64_t M = W - L - R;
    // Where the corners give a row no height, the edge parts set it themselves. With T and B at 0,
    // a Top of 4 and a Bottom of 6, H = 5 gives TE = 2, BE = 3 and MH = 0.
    const int64_t TE = T >= 1 ? T : Share(h(P::Top), h(P::Bottom), H);
    const int64_t BE = B >= 1 ? B : Share(h(P::Bottom), h(P::Top), H);
    const int64_t LE = L >= 1 ? L : Share(w(P::Left), w(P::Right), W);
    const int64_t RE = R >= 1 ? R : Share(w(P::Right), w(P::Left), W);
    const int64_t MH = H - TE - BE;
    // Each box is x, y, width, height, in the order of the part indices; reordering that
    // enumeration needs the same change here.
    const int64_t boxes[P::kPartCount][4] = {
        {0, 0, L, T},          {L, 0, M, TE},          {W - R, 0, R, T},
        {0, TE, LE, MH},       {LE, TE, M, MH},        {W - RE, TE, RE, MH},
        {0, H - B, L, B},      {L, H - BE, M, BE},     {W - R, H - B, R, B},
    };
    // Every value lies between −size and size: it fits an int.
    for (int i = 0; i < P::kPartCount; ++i) {
        targets[i] = render::Rectangle<int>(static_cast<int>(boxes[i][0]), static_cast<int>(boxes[i][1]),
                                            static_cast<int>(boxes[i][2]), static_cast<int>(boxes[i][3]));
    }
}

Bitmap* TemplateManager::Build(const CompositeTemplate& description, int width, int height) {
    if (width < 1 || height < 1) return nullptr;
    BitmapManager& manager = BitmapManager::Instance();
    Bitmap* bitmap = manager.Create(width, height);
    if (!bitmap) return nullptr;
    render::Rectangle<int> targets[CompositeTemplate::kPartCount];
    Layout(description, width, height, targets);
    Render& render = Render::Instance();
    for (int i = 0; i < CompositeTemplate::kPartCount; ++i) {
        const CompositeTemplate::Part& part = description.parts[i];
        if (part.bitmapName.empty()) continue;
        Bitmap* source = manager.LoadShared(part.bitmapName);
        if (!source) {
            // One part that cannot be loaded fails the whole build. Earlier clips and sources were
            // given back in their own pass of the loop, so only the target is left to free.
            manager.Destroy(bitmap);
            return nullptr;
        }
        BitmapClip* clip = manager.CreateClip(
            source, render::Rectangle<int>(static_cast<int>(part.x), static_cast<int>(part.y),
                                           static_cast<int>(part.width), static_cast<int>(part.height)));
        const render::Rectangle<int>& r = targets[i];
        // A part that has to shrink keeps the side that lies on the border.
        const int sx = r.x >= 1 ? static_cast<int>(std::max<int64_t>(part.width - r.width, 0)) : 0;
        // A part 8 high in a box 5 high is read from row 3 when the box starts below the top, and
        // from row 0 when it touches the top.
        const int sy = r.y >= 1 ? static_cast<int>(std::max<int64_t>(part.height - r.height, 0)) : 0;
        const bool corner = i == CompositeTemplate::TopLeft || i == CompositeTemplate::TopRight ||
                            i == CompositeTemplate::BottomLeft || i == CompositeTemplate::BottomRight;
        // Corners are drawn once; edges and centre are tiled, because their boxes grow with the
        // image.
        if (corner) {
            render.Copy(clip, bitmap, r.x, r.y, sx, sy, r.width, r.height);
        } else {
            render.CopyTiled(clip, bitmap, r.x, r.y, sx, sy, r.width, r.height);
        }
        // The clip was made on the source, so it goes before the source is given back.
        manager.DestroyClip(clip);
        manager.Destroy(source);
    }
    return bitmap;
}
