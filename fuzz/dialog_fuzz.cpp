// Arbitrary text as a resource file with window definitions: every window
// chunk is read with every control chunk in it, its "Create" item by the
// layout of its type and its common keywords.
#include <cstdint>
#include <string>

#include "basekit/foundation/app/stringlist.h"
#include "basekit/gui/dialogreader.h"
#include "basekit/gui/guictrl.h"
#include "basekit/gui/resdata.h"

namespace {

void ReadControls(CResData& data) {
    for (long more = data.FirstItem(); more; more = data.NextItem()) {
        const char* keyword = data.GetKeyword();
        if (!keyword || data.IsComment()) continue;
        dialogread::CreateValues values;
        if (std::string(keyword) == "CreateStatic") {
            dialogread::ReadValues(data, dialogread::CreateStaticLayout(), "fuzz", values);
            continue;
        }
        const long type = GuiCtrlTypeOf(data.GetString(0));
        const dialogread::CreateLayout* layout = dialogread::CreateLayoutOf(type);
        if (std::string(keyword) != "{" || !layout) continue;
        // Reading a chunk moves only its own cursor.
        if (!data.EnterChunk()) continue;
        dialogread::ReadCreate(data, *layout, "fuzz", values);
        dialogread::CommonDef common;
        dialogread::ReadCommon(data, "fuzz", "fuzz", common);
        data.ExitChunk();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    ResourceStrings::StringListManager::GetSharedInstance().Clear();
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    CResData data;
    data.Import(text.c_str());
    data.RestartMode(1);
    data.MainChunk();
    for (long more = data.FirstItem(); more; more = data.NextItem()) {
        const char* keyword = data.GetKeyword();
        if (!keyword || std::string(keyword) != "{" || data.GetNumStrings() < 2) continue;
        if (!data.EnterChunk()) continue;
        dialogread::WindowDef def;
        dialogread::ReadWindow(data, def);
        ReadControls(data);
        data.ExitChunk();
    }
    return 0;
}
