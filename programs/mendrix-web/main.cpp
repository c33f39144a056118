// mendrix.js: the show in a web page. The page starts a run; when it has ended, the page
// says so and may start the next one (mendrix_web_restart).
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

int main() {
    runOnce();
    return 0;
}
