#pragma once
// The language files of the installation, each read once on first use (every
// getter loads first; a failed load is tried again by the next getter):
//
// - common::LanguageIsoXrs: the language the player chose, "LANGUAGE_ISO" in
//   the chunk "LanguageIso" of "xrs/config_language_iso.xrs". It also writes
//   that file, in the program's scrambled form.
// - common::LanguagesXrs: the offered languages, "Language" items (name,
//   ISO code) in the chunk "Languages" of "xrs/config_languages.xrs".
// - common::ProductIdXrs: the product id of the installed language version,
//   "PRODUCT_ID" in the chunk "ProductId" of the language copy of
//   "xrs/config_product_id.xrs". Without that file the language version is
//   gone: every load shows a notice in a message box.
//
// Main thread only. The process uses Instance(); tests make their own.
#include <map>
#include <string>
#include <vector>

#include "lobbykit/dialogs/messagedialog.h"
#include "lobbykit/export.h"

namespace common {

class LOBBYKIT_API LanguageIsoXrs {
public:
    static const char* const kFileName;  // "xrs/config_language_iso.xrs"

    static LanguageIsoXrs& Instance();

    LanguageIsoXrs() = default;
    LanguageIsoXrs(const LanguageIsoXrs&) = delete;
    LanguageIsoXrs& operator=(const LanguageIsoXrs&) = delete;
    virtual ~LanguageIsoXrs() = default;

    // The chosen ISO code; empty when the file could not be read.
    std::string GetLanguageIso();
    // False for an empty code. Otherwise the code is the language from now
    // on (IsLanguageChanged tells whether it differs from the one before);
    // with save, the file is written as "<name>.tmp" in the scrambled form
    // and renamed over the old one (false when that fails).
    bool SetLanguageIso(std::string iso, bool save);
    // The last SetLanguageIso changed the code.
    bool IsLanguageChanged() const { return changed_; }

private:
    bool Load();
    bool Save();

    bool loaded_ = false;
    bool changed_ = false;
    std::string iso_;
};

class LOBBYKIT_API LanguagesXrs {
public:
    static const char* const kFileName;  // "xrs/config_languages.xrs"

    static LanguagesXrs& Instance();

    LanguagesXrs() = default;
    LanguagesXrs(const LanguagesXrs&) = delete;
    LanguagesXrs& operator=(const LanguagesXrs&) = delete;
    virtual ~LanguagesXrs() = default;

    // The names in byte order.
    std::vector<std::string> GetLanguages();
    // The first name, in byte order, of the ISO code; empty when none.
    std::string GetLanguage(const std::string& iso);
    // The ISO code of the name (the first the file gives it); empty when
    // the name is unknown.
    std::string GetIsoLanguage(const std::string& name);
    // The file is read again on the next use.
    void Reload() {
        loaded_ = false;
        languages_.clear();
    }

private:
    bool Load();

    bool loaded_ = false;
    std::map<std::string, std::string> languages_;  // name -> ISO code
};

class LOBBYKIT_API ProductIdXrs {
public:
    static const char* const kFileName;  // "xrs/config_product_id.xrs", as a language copy
    // The notice, in English.
    static const char* const kNotice;
    // The message the notice's box sends when it is closed.
    static const char* const kClosedMessage;  // "ConnectingView.UnableToConnectDialogClosed"

    static ProductIdXrs& Instance();

    ProductIdXrs();
    ProductIdXrs(const ProductIdXrs&) = delete;
    ProductIdXrs& operator=(const ProductIdXrs&) = delete;
    virtual ~ProductIdXrs() = default;

    // The product id; empty while the file cannot be read.
    std::string GetProductId();
    // The next getter reads the file again.
    void Reload() { loaded_ = false; }
    // The notice has been shown.
    bool GetlanguagemessageDialog_show() const { return noticeShown_; }

private:
    bool Load();

    MessageDialog dialog_;
    bool loaded_ = false;
    std::string productId_;
    bool noticeShown_ = false;
};

}  // namespace common
