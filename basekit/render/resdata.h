#pragma once
// CResData: the resource database, an NDRX container loaded from a
// resource file (".xrs") with a map of define names to numeric ids. So far
// it holds what the foundation uses of it: loading, the "Data" chunk and
// the define lookup.
#include <map>
#include <string>

#include "basekit/foundation/formats/ndrx.h"

class CResData : public CNDRX {
public:
    CResData();
    ~CResData() override;

    // Loads the file into the container; non-zero on success.
    long Load(const char* fileName) override;
    // Enters the top-level chunk "Data"; 0 when it is absent.
    long EnterDataChunk();
    long ExitDataChunk();
    // 1 with the id of the define name; 0 when unknown or an argument is null.
    long GetResId(const char* name, long* id);
    // Adds or replaces a define.
    void SetResId(const std::string& name, long id);

private:
    std::map<std::string, long> defines_;
};
