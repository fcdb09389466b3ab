#pragma once
// CControlContainer: groups controls of one window into a unit with its own
// bitmap and caption. Children are placed relative to the container when
// added, take its state and move with it. They stay ordinary controls of
// the window, which draws them and feeds them input: the container neither
// owns nor draws them.
#include <vector>

#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/windows/fontdrawingcache.h"
#include "basekit/export.h"

class BASEKIT_API CControlContainer : public CControlBase {
public:
    CControlContainer();
    ~CControlContainer() override;
    CControlContainer(const CControlContainer&) = delete;
    CControlContainer& operator=(const CControlContainer&) = delete;

    long SetPos(long x, long y) override;
    void Draw(long x, long y) override;
    long SetState(long state) override;

    using CControlBase::Create;
    int Create(long id, long x, long y, long width, long height, SpecialKey hotKey, long flags);
    // Moves child by the container's position, gives it the container's
    // state and appends it; nothing for null.
    void Add(CControlBase* child);
    const std::vector<CControlBase*>& GetChildren() const { return m_children; }

private:
    std::vector<CControlBase*> m_children;  // not owned
    FontDrawingCache m_cache;
};
