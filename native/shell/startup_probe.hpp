// For the start-up benchmark: with QUILLORY_STARTUP_PROBE set, standard error gets a line
// "modules" when the page has been parsed and its module scripts are next (readyState
// "interactive"), and "ready" once they have all run (DOMContentLoaded waits for them).
#pragma once

#include <webkit2/webkit2.h>

namespace qlr::shell {

void add_startup_probe(WebKitUserContentManager* manager);

} // namespace qlr::shell
