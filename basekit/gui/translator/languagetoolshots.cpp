// The translator tool's screenshots: every window of the window manager
// drawn alone on a green screen, captured, converted to JPEG and listed on
// an HTML index page in a folder named after the local time, which is then
// opened in the user's browser.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "basekit/foundation/process/languagetool.h"
#include "basekit/foundation/process/sysservices.h"
#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/files/xdirs.h"
#include "basekit/foundation/formats/datetime.h"
#include "basekit/foundation/formats/xstring.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/gui/translator/capturejpeg.h"
#include "basekit/gui/windows/windowbase.h"
#include "basekit/render/render.h"
#include "platform/clock.h"

namespace {

ZR_MODULE_LOG(Logger, "gui.languagetool")

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;

// The local time as yyyymmdd_hhmmss.
std::string Stamp() {
    tm local{};
    xLocalTime(platform::UnixTime(), local);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d_%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

// A resource id as part of a file name: separators, drive colons and
// control characters become '_', so that the file stays in the folder.
std::string FileNamePart(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) c = '_';
    }
    return out;
}

} // namespace

void LanguageTool::SaveToScreenToFile(const std::vector<CWindowBase*>& windows) {
    if (!m_created || !m_screenshotsRequested) return;
    m_screenshotsRequested = 0;

    const std::string stamp = Stamp();
    const std::string folder = "imgs_" + stamp + "/";
    const std::string pagePath = folder + "index_" + stamp + ".html";
    if (!xCreateDirsForFile(pagePath)) {
        Logger().Error("LanguageTool: could not create the folder %s.", folder.c_str());
        return;
    }
    std::string page = "<html><body>\n";
    Render& render = Render::Instance();
    long n = 0;
    for (size_t i = windows.size(); i > 0; --i, ++n) {
        CWindowBase* window = windows[i - 1];
        if (!window) continue;
        ForceFullRepaint();
        render.FillRect(0, 0, kScreenWidth, kScreenHeight, Rgba(0, 255, 0, 255));
        m_seenFonts.clear();
        CTooltip* tooltip = nullptr;
        window->Draw(tooltip);

        const std::string name = std::to_string(n) + "_" + FileNamePart(window->GetResID()) + "_" + stamp;
        const std::string bmpPath = folder + name + ".bmp";
        if (render.CaptureScreen(bmpPath)) languagetool::ConvertCaptureToJpeg(bmpPath, folder + name + ".jpg");
        xFileDelete(bmpPath.c_str());

        page += "<br><img src=\"" + xHtmlEscape(name) + ".jpg\"/> \n";
        page += "<br><b> Image : " + xHtmlEscape(name) + "</b>\n";
        page += "<br><b> File : " + xHtmlEscape(window->GetFileName()) + "\n";
    }
    page += "</body></html>";
    if (!xWriteFile(pagePath.c_str(), page.data(), static_cast<unsigned long>(page.size()))) {
        Logger().Error("LanguageTool: could not write %s.", pagePath.c_str());
        return;
    }
    xShowURL("./" + pagePath);
}
