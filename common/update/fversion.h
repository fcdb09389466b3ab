#pragma once
// The validation driver: keeps an installation in step with the server
// map. It compares the server map, the local filemap and the files on
// disk, repairs the local filemap where the disk is already right, sets
// the module statuses and, in an online run, downloads, unpacks and checks
// the files that are wrong or missing through the callbacks of
// fversioncallbacks.h. One run at a time (the callback table, the status
// table and the patch error text are process-wide).
#include "basekit/foundation/containers/blist.h"
#include "common/update/gamedescriptor.h"
#include "common/export.h"

// serverMapFile and localMapFile are module lists; online 1 downloads;
// listedOnly checks mandatory modules only when games lists them;
// downloadAll also downloads files of optional modules; games may be null
// (a list is then built from the server map). 1 on success, else 0.
COMMON_API long FVersion_ValidateFiles(char* serverMapFile, char* localMapFile, long online, int listedOnly, int downloadAll,
                            BList<GamestxtCFVModule>* games, int wpkDefault);
