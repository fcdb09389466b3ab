#pragma once
// The records of a dialog, shared by its copies: deleted with their
// controls when the last holder lets go.
#include <memory>
#include <vector>

#include "basekit/gui/dialogs/dialog.h"
#include "basekit/export.h"

struct BASEKIT_API CDialog::Records {
    struct Deleter {
        void operator()(TGuiCtrl* record) const;
    };
    using Owned = std::unique_ptr<TGuiCtrl, Deleter>;

    std::vector<Owned> list;
};
