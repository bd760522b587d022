// Starts a program on the current X display and prints two figures for the time until its first
// window is shown, that is mapped and drawn: the milliseconds that passed, and the milliseconds of
// processor time the program's threads used, which other work on a busy machine disturbs far less.
// Then it asks the window to close, as a window manager's close button does, waits for the program
// to end and exits with the program's exit status. Usage: time_to_window PROGRAM [ARGUMENT...]
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kGiveUpAfterMs = 30000;
constexpr int kPollIntervalMs = 50;
constexpr int kNoWindowExitCode = 125;
constexpr int kNoProgramExitCode = 127;

int ExitStatus(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Ignores errors such as a damage record asked for an input-only window.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

// Waits until a top-level window of the program is mapped and then first drawn into, which is
// when a person sees it. Returns that window; 0 if the program ends or takes too long.
Window WaitForShownWindow(Display* display, int damageEventBase, pid_t program) {
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    Window mapped = 0;
    for (int waited = 0; waited < kGiveUpAfterMs;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == CreateNotify && !event.xcreatewindow.override_redirect) {
                // Watch drawing from the start, so that no paint after mapping is missed.
                XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty);
            } else if (event.type == MapNotify && !event.xmap.override_redirect && mapped == 0) {
                mapped = event.xmap.window;
            } else if (event.type == damageEventBase + XDamageNotify) {
                const auto* damage = reinterpret_cast<XDamageNotifyEvent*>(&event);
                XDamageSubtract(display, damage->damage, None, None);
                if (mapped != 0 && damage->drawable == mapped) {
                    return mapped;
                }
            }
        }
        if (waitpid(program, nullptr, WNOHANG) == program) {
            return 0;
        }
        if (poll(&connection, 1, kPollIntervalMs) == 0) {
            waited += kPollIntervalMs;
        }
    }
    return 0;
}

// Processor time used so far by all threads of a process, from the scheduler's statistics.
double ProcessorMilliseconds(pid_t program) {
    double nanoseconds = 0;
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(program) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream statistics(task.path() / "schedstat");
        double running = 0;
        if (statistics >> running) {
            nanoseconds += running;
        }
    }
    return nanoseconds / 1e6;
}

void AskToClose(Display* display, Window window) {
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = window;
    message.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    message.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &message);
    XFlush(display);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: time_to_window PROGRAM [ARGUMENT...]\n", stderr);
        return 64;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("time_to_window: no X display\n", stderr);
        return 69;
    }
    int damageEventBase = 0;
    int damageErrorBase = 0;
    if (!XDamageQueryExtension(display, &damageEventBase, &damageErrorBase)) {
        std::fputs("time_to_window: the X server has no DAMAGE extension\n", stderr);
        return 69;
    }
    XSetErrorHandler(IgnoreError);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const auto start = std::chrono::steady_clock::now();
    const pid_t program = fork();
    if (program == 0) {
        execv(argv[1], argv + 1);
        _exit(kNoProgramExitCode);
    }
    const Window window = WaitForShownWindow(display, damageEventBase, program);
    const std::chrono::duration<double, std::milli> elapsed =
        std::chrono::steady_clock::now() - start;
    const double processorTime = ProcessorMilliseconds(program);
    if (window == 0) {
        std::fputs("time_to_window: the program showed no window\n", stderr);
        kill(program, SIGKILL);
        waitpid(program, nullptr, 0);
        return kNoWindowExitCode;
    }
    std::printf("%.1f %.1f\n", elapsed.count(), processorTime);
    std::fflush(stdout);

    AskToClose(display, window);
    int status = 0;
    waitpid(program, &status, 0);
    XCloseDisplay(display);
    return ExitStatus(status);
}
