// mendrix.js: the show in a web page. The page starts each run (mendrix_web_restart): the
// first at the visitor's first key, click or tap on its start screen; when a run has
// ended, the page says so and the next key or tap starts the next one.
#include <emscripten/emscripten.h>

#include "hosts/web/web_bridge.h"
#include "hosts/web/web_host.h"
#include "show/show.h"

namespace {

void runOnce() {
    int status = 0;
    {
        mendrix::WebHost host;
        status = mendrix::runShow(host);
        host.showEnded();
    }
    mendrix_web_ended(status);
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void mendrix_web_restart() {
    runOnce();
}

// The runtime stays for the page's start: nothing runs until the visitor starts the show.
int main() {
    return 0;
}
