// The translator tool's state: the debug option, the commands of its
// buttons and the screenshot request.
#include "basekit/foundation/process/languagetool.h"

#include "basekit/foundation/formats/xstring.h"
#include "basekit/foundation/messaging/subscriptionhookup.h"

LanguageTool::LanguageTool() = default;

LanguageTool::~LanguageTool() {
    m_hookup.reset();
    DestroyToolWindow();
}

bool LanguageTool::ParseDebugOptions(const char* name, const char* value) {
    if (!name || xStricmp(name, "showtextframes") != 0) return false;
    m_showTextFrames = value && xStricmp(value, "yes") == 0 ? 1 : 0;
    return true;
}

const std::vector<LanguageTool::Colour>& LanguageTool::FrameColourChoices() {
    static const std::vector<Colour> kChoices = {
        {255, 255, 255, 255}, {255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
        {255, 255, 0, 255},   {0, 255, 255, 255}, {255, 0, 255, 255}, {0, 0, 0, 255},
    };
    return kChoices;
}

void LanguageTool::OnCommand(int command) {
    switch (command) {
    case CMD_SCREENSHOTS:
        // The pictures are taken in the next draw pass, which a still
        // screen would not run.
        m_screenshotsRequested = 1;
        ForceFullRepaint();
        return;
    case CMD_CHANGE_FRAME_COLOR: {
        // The next colour of the list after the current one (the first
        // when the current one is not in the list), fully opaque.
        const std::vector<Colour>& choices = FrameColourChoices();
        Colour current = m_frameColour;
        current.alpha = 255;
        size_t next = 0;
        for (size_t i = 0; i < choices.size(); ++i) {
            if (choices[i] == current) {
                next = (i + 1) % choices.size();
                break;
            }
        }
        m_frameColour = choices[next];
        break;
    }
    case CMD_SHOW_FRAMES:
        m_showFrames = m_showFrames ? 0 : 1;
        break;
    case CMD_FONT_VARIABLE_COLOR:
        m_fontVariableColours = m_fontVariableColours ? 0 : 1;
        break;
    case CMD_BOLD_FRAMES:
        m_frameThickness = m_frameThickness == 2 ? 1 : 2;
        break;
    default:
        return;
    }
    ForceFullRepaint();
    PaintToolWindow();
}

void LanguageTool::OnScreenshots(const msgcoord::Message&) {
    m_screenshotsRequested = 1;
    ForceFullRepaint();
}
