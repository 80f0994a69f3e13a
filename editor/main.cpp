// main.cpp - program entry: start-up, the frame loop, shutdown.
//
// The arguments are ignored: the editor always works on the two message
// files of the current folder.
#include "app.h"

int main(int, char**) {
    if (!startup()) return 1;   // startup() has said why on stderr
    while (app.running) {
        run_pass();
        // The only pacing: about 22 passes a second, whatever a pass costs.
        SDL_Delay(FrameDelayMs);
    }
    shutdown();
    return app.exit_code;   // 1: the files could not be saved
}
