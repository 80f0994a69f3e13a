// main.cpp - program entry: start-up, the frame loop, shutdown.
#include "app.h"

int main(int, char**) {
    if (!startup()) return 1;
    while (app.running) {
        run_pass();
        SDL_Delay(FrameDelayMs);
    }
    shutdown();
    return 0;
}
