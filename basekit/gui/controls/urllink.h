#pragma once
// Where the link of a URL control opens: an e-mail address in the mail
// program, a web address in the default browser or in the companion web
// window.
#include <string>

#include "basekit/export.h"

enum class LinkOpener { Mail, Browser, Wicket };

struct BASEKIT_API LinkTarget {
    LinkOpener opener;
    std::string target;  // what the opener gets
};

// A link with "://" is never mail; one starting with "mailto:" is passed as
// it is; any other link with "@" becomes "mailto:" and the link, whatever
// useWicket says.
BASEKIT_API LinkTarget ChooseLinkTarget(const std::string& link, bool useWicket);
