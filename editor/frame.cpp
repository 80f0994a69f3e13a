// frame.cpp - start-up, one pass of the frame loop, shutdown.
// (first version: to be filled in)
#include "app.h"

App app;

bool startup() { return false; }
void run_pass() { app.running = false; }
void shutdown() {}
