#pragma once
// CursorManager: every cursor of the process by name (letter case ignored):
// the five system cursors registered at start ("arrow", "wait", "ibeam",
// "sizeall", "hand") and the image and animated cursors of the "Cursors"
// chunks of resource files. The first definition of a name wins; cursors
// own clones of the clips they draw and outlive the resource files.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "basekit/device/cursor.h"
#include "basekit/export.h"

class BitmapClip;
class CResData;

class BASEKIT_API CursorManager {
public:
    struct CursorResource {
        std::unique_ptr<Cursor> cursor;
        std::vector<BitmapClip*> clips;  // owned, given back to the bitmap manager
    };

    static CursorManager& Instance();
    CursorManager(const CursorManager&) = delete;
    CursorManager& operator=(const CursorManager&) = delete;
    virtual ~CursorManager();

    // NULL when unknown.
    Cursor* GetCursor(const std::string& name) const;
    // Reads the cursors of the current chunk ("Cursors"); a cursor that
    // cannot be built is skipped. Always true.
    bool LoadCursors(CResData& resources);
    // Releases every cursor (at exit).
    void DestroyCursors();

private:
    struct NoCase {
        bool operator()(const std::string& a, const std::string& b) const;
    };

    CursorManager();
    bool AddCursorResource(const std::string& name, CursorResource& resource);
    bool AddStandardCursor(const std::string& name, Cursor* cursor);
    static void FreeCursorResource(CursorResource& resource);
    bool LoadImageCursor(CResData& resources, const std::string& name);
    bool LoadAnimatedCursor(CResData& resources, const std::string& name);

    std::map<std::string, CursorResource, NoCase> m_cursors;
};
