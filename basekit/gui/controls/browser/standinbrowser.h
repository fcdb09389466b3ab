#pragma once
// The browser of programs that run without a browser host: its handlers
// show a white page of their size, report "browser created" when started
// and drop all input.
#include "basekit/gui/controls/browser/browserhandler.h"
#include "basekit/export.h"

namespace browser {

class BASEKIT_API StandInBrowserFactory : public IBrowserFactory {
public:
    IBrowserHandler* Create(EventManager* events, int width, int height, bool transparent) override;
};

} // namespace browser
