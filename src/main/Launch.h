#pragma once

// The application's start, shared by the program and the screenshot
// program (scripts/screenshot), which differ only in what they add once
// the window is up.

#include <functional>

namespace vesk {

class AppDelegate;

struct LaunchOptions
{
    // Runs without the single-instance hand-off, beside a running instance.
    bool standalone = false;
    // Called once the launch phases ran and the arguments were opened,
    // before the event loop starts.
    std::function<void(AppDelegate &)> launched;
};

// First of all, while no thread or child exists: takes the secrets out of
// the environment children would inherit and protects the process from its
// child commands. Every program calls it before anything else.
void protectProcess();

// Builds the application object and the delegate, hands the links and
// files of the command line to a running instance (exiting when one takes
// them) or becomes the running instance, and runs the event loop; the exit
// status. Blocks until the application quits.
int runApplication(int argc, char **argv, const LaunchOptions &options = {});

} // namespace vesk
