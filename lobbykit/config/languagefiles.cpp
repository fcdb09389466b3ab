// The language, languages and product-id files.
#include "lobbykit/config/languagefiles.h"

#include "basekit/resources/languagehandler.h"
#include "basekit/foundation/process/sysservices.h"
#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/resources/resdata.h"
#include "basekit/render/render.h"
#include "common/update/listcache.h"

namespace common {

namespace {

ZR_MODULE_LOG(IsoLogger, "common.languageisoxrs")
ZR_MODULE_LOG(LanguagesLogger, "common.languagesxrs")
ZR_MODULE_LOG(ProductIdLogger, "common.productidxrs")

// The marker that ends a scrambled file, before it is scrambled itself.
constexpr char kScrambleMarker[] = "XICRYPTEDFILE";

// Value n of the current item when it is a text: an array's value starts
// with the container's array mark, which no text written back can start
// with.
const char* TextValue(CResData& data, long n) {
    const char* text = data.GetString(n);
    return text && static_cast<unsigned char>(text[0]) != 0xFD ? text : nullptr;
}

// The first text of the one item of a chunk; the owner's name starts each
// log line.
bool ReadItem(CResData& data, const zr::log::Log& log, const char* owner, const char* chunk, const char* item,
              std::string& out) {
    if (!data.EnterChunk(chunk, false)) return log.Error("%s::Load: unable to enter chunk (%s)", owner, chunk);
    const char* text = data.FindItem(item) ? TextValue(data, 0) : nullptr;
    if (!text) return log.Error("%s::Load: Unable to retrieve item(%s)", owner, item);
    out = text;
    if (!data.ExitChunk()) return log.Error("%s::Load: Unable to leave NDRX data chunk\n", owner);
    return true;
}

}  // namespace

// ---- the chosen language ----

const char* const LanguageIsoXrs::kFileName = "xrs/config_language_iso.xrs";

LanguageIsoXrs& LanguageIsoXrs::Instance() {
    static LanguageIsoXrs languageIso;
    return languageIso;
}

bool LanguageIsoXrs::Load() {
    if (loaded_) return true;
    CResData data;
    if (!data.Load(kFileName)) return IsoLogger().Error("LanguageIsoXrs::Load(): Failed to load (%s)", kFileName);
    if (!ReadItem(data, IsoLogger(), "LanguageIsoXrs", "LanguageIso", "LANGUAGE_ISO", iso_)) return false;
    loaded_ = true;
    return true;
}

std::string LanguageIsoXrs::GetLanguageIso() {
    Load();
    return iso_;
}

bool LanguageIsoXrs::SetLanguageIso(std::string iso, bool save) {
    if (iso.empty()) return false;
    // The code set now is the language from here on: a later getter must
    // not read the file over it.
    Load();
    loaded_ = true;
    changed_ = iso != iso_;
    iso_ = std::move(iso);
    return !save || Save();
}

// A container with the one item, scrambled: its text and the marker, each
// byte combined with the program's scramble byte.
bool LanguageIsoXrs::Save() {
    CNDRX file;
    std::string bytes;
    if (!file.NewChunk(KSTRING, "LanguageIso", KEND) || !ndrx::NewItem(file, "LANGUAGE_ISO", iso_) ||
        !file.ExitChunk() || !file.ExportText(bytes)) {
        return IsoLogger().Error("SetLanguageIso: Unable to write the language to (%s)", kFileName);
    }
    bytes += kScrambleMarker;
    xEncrypt(bytes.data(), bytes.size());
    xRemoveReadOnly(kFileName);
    switch (listcache::Replace(kFileName, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())) {
    case listcache::ReplaceResult::kOk:
        return true;
    case listcache::ReplaceResult::kOpenFailed:
        return IsoLogger().Error("CryptFile(): file.Open returned error.");
    case listcache::ReplaceResult::kWriteFailed:
        break;
    }
    return IsoLogger().Error("CryptFile(): file.Write returned error.");
}

// ---- the offered languages ----

const char* const LanguagesXrs::kFileName = "xrs/config_languages.xrs";

LanguagesXrs& LanguagesXrs::Instance() {
    static LanguagesXrs languages;
    return languages;
}

bool LanguagesXrs::Load() {
    if (loaded_) return true;
    CResData data;
    if (!data.Load(kFileName)) return LanguagesLogger().Error("LanguagesXrs::Load(): Failed to load (%s)", kFileName);
    if (!data.EnterChunk("Languages", false)) {
        return LanguagesLogger().Error("LanguagesXrs::Load: unable to enter chunk (Languages)");
    }
    data.RestartMode(0);
    for (long found = data.FindItem("Language"); found; found = data.NextItem() && data.FindItem("Language")) {
        const char* name = TextValue(data, 0);
        const char* iso = TextValue(data, 1);
        if (name && iso) languages_.emplace(name, iso);  // the first code of a name stays
    }
    data.RestartMode(1);
    if (!data.ExitChunk()) return LanguagesLogger().Error("LanguagesXrs::Load: Unable to leave NDRX data chunk\n");
    loaded_ = true;
    return true;
}

std::vector<std::string> LanguagesXrs::GetLanguages() {
    Load();
    std::vector<std::string> names;
    for (const auto& language : languages_) names.push_back(language.first);
    return names;
}

std::string LanguagesXrs::GetLanguage(const std::string& iso) {
    Load();
    for (const auto& language : languages_) {
        if (language.second == iso) return language.first;
    }
    return std::string();
}

std::string LanguagesXrs::GetIsoLanguage(const std::string& name) {
    Load();
    const auto found = languages_.find(name);
    return found == languages_.end() ? std::string() : found->second;
}

// ---- the product id ----

const char* const ProductIdXrs::kFileName = "xrs/config_product_id.xrs";
const char* const ProductIdXrs::kClosedMessage = "ConnectingView.UnableToConnectDialogClosed";
const char* const ProductIdXrs::kNotice =
    "Dear customer, from now on this software is offered in English and German only. The language version "
    "you have installed is no longer offered and can no longer connect to the casino. Please uninstall this "
    "version of the software and install it again in English or German: you will find it on the casino's "
    "home page. Thank you for your understanding.";

ProductIdXrs& ProductIdXrs::Instance() {
    static ProductIdXrs productId;
    return productId;
}

ProductIdXrs::ProductIdXrs() { dialog_.Init(kClosedMessage, "", ""); }

bool ProductIdXrs::Load() {
    if (loaded_) return true;
    const std::string path = LanguageHandler::Instance().GetLanguageFilename(kFileName);
    CResData data;
    if (!data.Load(path.c_str())) {
        Render::Instance().EnableFlipScreen(true);
        dialog_.Show("NOTIFICATION", kNotice, 4, MessageDialog::DIALOG_TYPE_OK, true, false);
        noticeShown_ = true;
        return ProductIdLogger().Error("ProductIdXrs::Load(): Failed to load (%s)", kFileName);
    }
    if (!ReadItem(data, ProductIdLogger(), "ProductIdXrs", "ProductId", "PRODUCT_ID", productId_)) return false;
    loaded_ = true;
    return true;
}

std::string ProductIdXrs::GetProductId() { return Load() ? productId_ : std::string(); }

}  // namespace common
