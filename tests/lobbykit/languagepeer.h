#pragma once
// Puts the process-wide language handler back as it was made: no current
// language and no installed-files map read (a test that let it read a
// server map leaves one behind, after which only the variants that map
// lists are found).
#include <new>

#include "basekit/resources/languagehandler.h"

class LanguageHandlerTestPeer {
public:
    static void Reset(LanguageHandler& handler) {
        handler.~LanguageHandler();
        new (&handler) LanguageHandler;
    }
};
